// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

// The about box, laid out from the about-box template: the application icon,
// the name with its version, the copyright notice and an OK button. OK (or
// Enter) closes it with Accepted; Escape and the close box with Rejected. It
// is a fixed-size modal dialog; timers keep firing while it is open.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // parent becomes the owner the box is centred on and stays above; may be null.
  explicit CAboutDlg(QWidget* parent = nullptr);

  // Shows the box modally and returns when it closes, with exec()'s result.
  int DoModal();
};
