// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace {

MessageBoxPresenter& Presenter() {
  static MessageBoxPresenter presenter;
  return presenter;
}

QString Caption() {
  QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Tessaly") : name;
}

}  // namespace

void ShowMessageBox(std::string_view utf8Text) {
  const QString text = QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size()));
  if (Presenter()) {
    Presenter()(Caption().toStdString(), text.toStdString());
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fprintf(stderr, "%s: %s\n", Caption().toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return;
  }
  QMessageBox box(QMessageBox::Warning, Caption(), text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  Presenter() = std::move(presenter);
}
