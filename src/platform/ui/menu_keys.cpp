// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/menu_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace {

class EscapeHandsKeysBack final : public QObject {
 public:
  explicit EscapeHandsKeysBack(QMenuBar& bar) : QObject(&bar), m_bar(bar) {}

  void Watch(QMenu& menu) {
    menu.installEventFilter(this);
    // The holder is taken as the menu opens: by then the bar may have the
    // focus, but the widget it took it from is still the window's own.
    connect(&menu, &QMenu::aboutToShow, this, [this] { RememberKeyHolder(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // The menu closes itself first and leaves the bar holding the keys;
      // they are handed back once it has.
      QTimer::singleShot(0, this, [this] { HandBack(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void RememberKeyHolder() {
    QWidget* window = m_bar.window();
    QWidget* holder = window->focusWidget();
    if (holder != nullptr && holder != &m_bar) m_keyHolder = holder;
  }

  void HandBack() {
    if (QApplication::activePopupWidget() != nullptr) return;
    if (m_keyHolder.isNull()) {
      // Nobody to hand them to: the bar's own Escape ends its keyboard mode.
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&m_bar, &escape);
      return;
    }
    m_bar.setActiveAction(nullptr);
    m_bar.window()->activateWindow();
    // Taking the focus from the bar also ends its keyboard mode.
    m_keyHolder->setFocus(Qt::MenuBarFocusReason);
  }

  QMenuBar& m_bar;
  QPointer<QWidget> m_keyHolder;
};

}  // namespace

void HandKeysBackOnEscape(QMenuBar& bar) {
  auto* handler = new EscapeHandsKeysBack(bar);
  for (QAction* title : bar.actions()) {
    if (QMenu* menu = title->menu()) handler->Watch(*menu);
  }
}
