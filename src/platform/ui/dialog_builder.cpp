// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/dialog_builder.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"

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
      // As in a classic dialog, the push button with the focus is the default
      // one, so Enter on ｷｬﾝｾﾙ cancels; with the focus anywhere else the
      // template's default button takes Enter.
      button->setAutoDefault(true);
      button->setDefault(control.kind == Kind::DefPushButton);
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

// Which controls can hold the focus, and which leave the arrow keys to the
// dialog: a list moves its selection with them.
bool TakesFocus(Kind kind) {
  return kind != Kind::Static && kind != Kind::GroupBox && kind != Kind::Icon;
}

bool WantsArrows(Kind kind) {
  return kind == Kind::ListBox;
}

// The arrow keys of a classic dialog: Down and Right move the focus to the
// next control of the group in template order, Up and Left to the previous
// one, round the group's end; the controls of a group run from one that
// starts a group to the next that does. An automatic radio button is checked
// as the focus lands on it. This is how the radio buttons, which are no tab
// stops, are reached from the keyboard.
class GroupArrowKeys final : public QObject {
 public:
  explicit GroupArrowKeys(QDialog& dialog) : QObject(&dialog) {}

  void Add(QWidget* control, Kind kind, bool startsGroup) {
    if (startsGroup || m_groups.empty()) m_groups.emplace_back();
    if (!TakesFocus(kind)) return;
    m_groups.back().push_back(control);
    if (!WantsArrows(kind)) control->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    int step = 0;
    switch (key->key()) {
      case Qt::Key_Down:
      case Qt::Key_Right:
        step = 1;
        break;
      case Qt::Key_Up:
      case Qt::Key_Left:
        step = -1;
        break;
      default:
        return false;
    }
    MoveFocus(static_cast<QWidget*>(watched), step);
    return true;
  }

 private:
  void MoveFocus(QWidget* from, int step) {
    for (const std::vector<QWidget*>& group : m_groups) {
      auto at = std::find(group.begin(), group.end(), from);
      if (at == group.end()) continue;
      const auto size = static_cast<int>(group.size());
      for (int i = 1; i < size; ++i) {
        const int index = (static_cast<int>(at - group.begin()) + step * i + size) % size;
        QWidget* next = group[static_cast<size_t>(index)];
        if (!next->isVisible() || !next->isEnabled()) continue;
        next->setFocus(Qt::OtherFocusReason);
        if (auto* radio = qobject_cast<QRadioButton*>(next); radio != nullptr && radio->autoExclusive()) {
          radio->setChecked(true);
        }
        return;
      }
      return;
    }
  }

  std::vector<std::vector<QWidget*>> m_groups;
};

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
  auto* arrows = new GroupArrowKeys(dialog);
  for (const DialogControl& control : layout.controls) {
    QWidget* widget = MakeWidget(dialog, control, icon);
    arrows->Add(widget, control.kind, control.group);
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
