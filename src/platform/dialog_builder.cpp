#include "platform/dialog_builder.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "platform/dialog_template.h"
#include "platform/dialog_units.h"

namespace {

using Kind = DialogControl::Kind;

constexpr int kIconSize = 32;

QWidget* MakeWidget(QDialog& dialog, const DialogControl& control, const QIcon& icon) {
  switch (control.kind) {
    case Kind::Icon: {
      auto* label = new QLabel(&dialog);
      label->setPixmap(icon.pixmap(kIconSize, kIconSize));
      return label;
    }
    case Kind::Static: {
      auto* label = new QLabel(control.text, &dialog);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case Kind::DefPushButton:
    case Kind::PushButton: {
      auto* button = new QPushButton(control.text, &dialog);
      button->setDefault(control.kind == Kind::DefPushButton);
      // Enter always means the default button, wherever the focus is.
      button->setAutoDefault(false);
      return button;
    }
    case Kind::GroupBox: {
      auto* box = new QGroupBox(control.text, &dialog);
      box->lower();  // a frame behind the controls it surrounds, not their parent
      return box;
    }
    case Kind::AutoRadio:
      // Radio buttons with one parent exclude each other.
      return new QRadioButton(control.text, &dialog);
    case Kind::AutoCheck:
      return new QCheckBox(control.text, &dialog);
    case Kind::ListBox: {
      auto* list = new QListWidget(&dialog);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      // Lines stay in the order they are added, so a line's index can name a
      // row of a table.
      list->setSortingEnabled(false);
      list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      list->setUniformItemSizes(true);
      return list;
    }
  }
  return nullptr;
}

}  // namespace

std::map<int, QWidget*> BuildDialog(QDialog& dialog, const DialogTemplate& layout, const QIcon& icon) {
  dialog.setWindowTitle(layout.caption);
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  dialog.setModal(true);
  // Units follow the dialog's own font, so the box grows with it as a whole.
  const QFont font = DialogFont(layout.fontFamily, layout.pointSize);
  dialog.setFont(font);
  const DialogBaseUnits base = BaseUnitsOf(font);
  dialog.setFixedSize(DluToPixelsX(layout.width, base), DluToPixelsY(layout.height, base));

  std::map<int, QWidget*> controls;
  QWidget* previousTabStop = nullptr;
  for (const DialogControl& control : layout.controls) {
    QWidget* widget = MakeWidget(dialog, control, icon);
    QRect rect = DluRectToPixels(control.x, control.y, control.width, control.height, base);
    // An icon takes its own size at the template position.
    if (control.kind == Kind::Icon) rect.setSize(QSize(kIconSize, kIconSize));
    widget->setGeometry(rect);
    if (control.tabStop) {
      widget->setFocusPolicy(Qt::StrongFocus);
      if (previousTabStop == nullptr) {
        widget->setFocus();
      } else {
        QWidget::setTabOrder(previousTabStop, widget);
      }
      previousTabStop = widget;
    } else {
      widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(widget->focusPolicy() & ~Qt::TabFocus));
    }
    if (control.id > 0) {
      widget->setObjectName(QStringLiteral("Control%1").arg(control.id));
      controls[control.id] = widget;
    }
  }
  return controls;
}
