// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/run_lessons.h"

#include <QApplication>

#include "lessons/lesson_window.h"
#include "platform/process/quit_signals.h"
#include "platform/ui/message_box_window.h"
#include "platform/ui/ui_language.h"

int RunLessonWindow() {
  QuitOnTerminationSignals();
  InstallTranslations(*QCoreApplication::instance(), LanguageFromEnvironment());
  UseMessageBoxWindows();
  QApplication::setApplicationName(QStringLiteral("Sorvane"));
  QApplication::setDesktopFileName(QStringLiteral("org.sorvane.Sorvane"));
  LessonWindow window;
  window.show();
  return QuitRequested() ? 0 : QApplication::exec();
}
