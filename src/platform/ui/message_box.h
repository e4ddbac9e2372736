// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The program's message box: modal, one OK button, a warning icon, captioned
// with the application name. Returns when the user has closed it; timers keep
// firing meanwhile. Without a GUI application (the command-line export) the
// text goes to standard error instead.
void ShowMessageBox(std::string_view utf8Text);

// Receives every message instead of the real box (tests), with the caption
// and text in UTF-8. An empty presenter restores the real box.
using MessageBoxPresenter = std::function<void(const std::string& caption, const std::string& text)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The real box, set by the window's libraries (message_box_window.h), which
// shows it whenever a QApplication runs and no presenter is set.
void SetMessageBoxWindow(MessageBoxPresenter presenter);
