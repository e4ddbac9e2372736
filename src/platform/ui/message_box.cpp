// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/message_box.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

namespace {

// Routes a message to one of three outlets, tried in order: the presenter that overrides
// everything, standard error when no window can be shown, then the window presenter. Both
// presenters are function-local statics, empty until a setter moves one in, so a setter called
// during static initialization still finds its object constructed.
MessageBoxPresenter& Presenter() {
  static MessageBoxPresenter presenter;
  return presenter;
}

MessageBoxPresenter& WindowPresenter() {
  static MessageBoxPresenter presenter;
  return presenter;
}

QString Caption() {
  QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Tessaly") : name;
}

// A window can be shown: the window's libraries put up the box.
bool HasWindows() {
  const QCoreApplication* application = QCoreApplication::instance();
  // The class is tested by name through the meta-object, so this code needs no Qt Widgets header.
  return WindowPresenter() && application != nullptr && application->inherits("QApplication");
}

}  // namespace

void ShowMessageBox(std::string_view utf8Text) {
  const QString text = QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size()));
  if (Presenter()) {
    Presenter()(Caption().toStdString(), text.toStdString());
    return;
  }
  if (!HasWindows()) {
    std::fprintf(stderr, "%s: %s\n", Caption().toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return;
  }
  WindowPresenter()(Caption().toStdString(), text.toStdString());
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  Presenter() = std::move(presenter);
}

void SetMessageBoxWindow(MessageBoxPresenter presenter) {
  WindowPresenter() = std::move(presenter);
}
