#include "app/about_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "platform/dialog_units.h"
#include "res/about_box.h"
#include "res/toolbar.h"

namespace {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIconSize = 32;

QWidget* MakeControl(CAboutDlg* dialog, const DialogControl& control, const DialogBaseUnits& base) {
  using Kind = DialogControl::Kind;
  const QRect rect = DluRectToPixels(control.x, control.y, control.width, control.height, base);
  QWidget* widget = nullptr;
  switch (control.kind) {
    case Kind::Icon: {
      // An icon control takes the icon's own size at the template position,
      // whatever size the template gives it.
      auto* label = new QLabel(dialog);
      label->setPixmap(AppIcon().pixmap(kIconSize, kIconSize));
      label->setGeometry(QRect(rect.topLeft(), QSize(kIconSize, kIconSize)));
      return label;
    }
    case Kind::Static: {
      auto* label = new QLabel(control.text, dialog);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      widget = label;
      break;
    }
    case Kind::DefPushButton:
    case Kind::PushButton: {
      auto* button = new QPushButton(control.text, dialog);
      button->setDefault(control.kind == Kind::DefPushButton);
      if (control.id == kIdOk) {
        QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
      } else if (control.id == kIdCancel) {
        QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
      }
      widget = button;
      break;
    }
    case Kind::GroupBox:
      widget = new QGroupBox(control.text, dialog);
      break;
    case Kind::AutoRadio:
      widget = new QRadioButton(control.text, dialog);
      break;
    case Kind::AutoCheck:
      widget = new QCheckBox(control.text, dialog);
      break;
    case Kind::ListBox:
      widget = new QListWidget(dialog);
      break;
  }
  widget->setGeometry(rect);
  if (!control.tabStop) {
    // Only tab stops take the focus from the keyboard; a click still may.
    widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(widget->focusPolicy() & ~Qt::TabFocus));
  }
  return widget;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  const DialogTemplate& about = AboutBoxTemplate();
  setWindowTitle(about.caption);
  setModal(true);

  // Units follow the dialog's own font, so the box grows with it as a whole.
  const QFont font = DialogFont(about.fontFamily, about.pointSize);
  setFont(font);
  const DialogBaseUnits base = BaseUnitsOf(font);

  // Creation order is the template order, which Qt also takes as Tab order.
  QWidget* firstTabStop = nullptr;
  for (const DialogControl& control : about.controls) {
    QWidget* widget = MakeControl(this, control, base);
    if (control.tabStop && firstTabStop == nullptr) {
      firstTabStop = widget;
    }
  }
  setFixedSize(DluToPixelsX(about.width, base), DluToPixelsY(about.height, base));
  if (firstTabStop != nullptr) {
    firstTabStop->setFocus();
  }
}

int CAboutDlg::DoModal() {
  return exec();
}
