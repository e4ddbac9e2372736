// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>

#include "support/frame_fixture.h"

namespace {

using MenuKeysTest = FrameFixture;

// One Escape closes a menu opened from the keyboard and gives the keys back
// to the view: the next letter is a practice character again, not a key the
// menu bar swallows.
TEST_F(MenuKeysTest, OneEscapeHandsTheKeysBackToTheView) {
  Start();
  QMenuBar* bar = Frame()->menuBar();
  QMenu* first = bar->actions().front()->menu();
  struct Opener {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    char typed;
  };
  const Opener openers[] = {{"F10", Qt::Key_F10, Qt::NoModifier, 'Q'},
                            {"Alt+F", Qt::Key_F, Qt::AltModifier, 'W'},
                            {"F10 again", Qt::Key_F10, Qt::NoModifier, 'E'}};
  std::string expected;
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    QTest::keyClick(QApplication::focusWidget(), opener.key, opener.modifiers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isVisible(); }, 2000)) << "the ﾌｧｲﾙ menu opens";
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == View(); }, 2000));
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(bar->activeAction(), nullptr) << "nothing left highlighted";
    EXPECT_FALSE(bar->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(opener.typed));
    expected += opener.typed;
    EXPECT_EQ(Doc()->Text(), expected) << "the next key reaches the view";
  }
}

}  // namespace
