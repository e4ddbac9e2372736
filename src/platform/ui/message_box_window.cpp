// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/message_box_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/ui/message_box.h"

// Registers a callback that builds a QMessageBox on the stack, parented to the window active at
// that moment, and blocks in exec() until it closes.
void UseMessageBoxWindows() {
  SetMessageBoxWindow([](const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
  });
}
