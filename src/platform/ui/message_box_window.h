// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes ShowMessageBox put up a real modal box (a QMessageBox) whenever a
// QApplication runs. The window's code calls it before it can show one; the
// engine libraries, which link no Qt Widgets, never do, and without it the
// text goes to standard error.
void UseMessageBoxWindows();
