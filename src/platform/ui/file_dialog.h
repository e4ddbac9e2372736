// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// Asks the user for a practice text file to open, offering the filter
// "ﾃｷｽﾄ(*.txt)". Returns the chosen file's full path, or an empty string
// when the dialog was cancelled. Modal; timers keep firing while it is open.
QString GetOpenPracticeFileName(QWidget* parent);

// The dialog GetOpenPracticeFileName shows, titled "開く": one filter,
// "ﾃｷｽﾄ(*.txt)", and "*.txt" in the name field. A name typed there is opened
// as typed (no extension is added); a typed pattern such as "*" filters the
// list instead of opening anything.
std::unique_ptr<QFileDialog> CreateOpenPracticeFileDialog(QWidget* parent);

// Replaces the dialog (tests); an empty function restores it.
using OpenFileDialogHook = std::function<QString(QWidget* parent)>;
void SetOpenFileDialogHook(OpenFileDialogHook hook);
