// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about_dlg.h"

#include <QIcon>
#include <QPushButton>

#include "platform/ui/dialog_builder.h"
#include "res/about_box.h"
#include "res/toolbar.h"

namespace {

// Has to match the OK button's id in the about-box template, as the constructor finds the button
// by it.
constexpr int kIdOk = 1;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  const auto controls = BuildDialog(*this, AboutBoxTemplate(), AppIcon());
  // Accepting ends the exec() that DoModal waits in; the control must be a QPushButton, or the
  // cast gives null.
  connect(qobject_cast<QPushButton*>(controls.at(kIdOk)), &QPushButton::clicked, this, &QDialog::accept);
}

int CAboutDlg::DoModal() {
  return exec();
}
