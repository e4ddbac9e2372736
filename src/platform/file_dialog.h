#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks the user for a practice text file to open, offering the filter
// "ﾃｷｽﾄ(*.txt)". Returns the chosen file's full path, or an empty string
// when the dialog was cancelled. Modal; timers keep firing while it is open.
QString GetOpenPracticeFileName(QWidget* parent);

// Replaces the dialog (tests); an empty function restores it.
using OpenFileDialogHook = std::function<QString(QWidget* parent)>;
void SetOpenFileDialogHook(OpenFileDialogHook hook);
