#include "app/pellaton_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include "res/command_ids.h"
#include "support/frame_fixture.h"

namespace {

class PellatonViewTest : public FrameFixture {
 protected:
  // Plays the whole text and lays it out as a repaint does.
  void PlayAndDraw(const std::string& text) {
    Doc()->ClearText();
    for (char ch : text) Doc()->AppendChar(ch);
    while (Doc()->NextChar() != 0) {
    }
    QImage image(View()->viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    View()->OnDraw(painter);
  }
};

TEST_F(PellatonViewTest, ScrollHeightCountsTheDrawnLines) {
  Start();
  struct Case {
    const char* name;
    std::string text;
    int height;
  };
  for (const Case& c : {Case{"nothing played", "", 0}, Case{"a lone carriage return", "\r", 21},
                        Case{"two lines", "CQ\rDE", 42}, Case{"return at the end", "CQ\r", 21}}) {
    PlayAndDraw(c.text);
    EXPECT_EQ(View()->ScrollSizes().height(), c.height) << c.name;
  }
}

TEST_F(PellatonViewTest, LaysOutThePlayedTextInLinesOfTheClientWidth) {
  Start();
  Frame()->resize(600, 400);
  Frame()->Action(cmd::kRandom)->trigger();
  PlayAndDraw(Doc()->Text());
  const int width = View()->viewport()->width();
  const int perLine = width / 10;
  EXPECT_EQ(View()->ScrollSizes().width(), width - 10);
  EXPECT_EQ(View()->ScrollSizes().height(), 21 * ((1000 + perLine - 1) / perLine));
}

TEST_F(PellatonViewTest, RepeatCountAppendsOncePerRepeatInKeyboardModeOnly) {
  Start();
  View()->OnKeyDown('K', 3);
  EXPECT_EQ(Doc()->Text(), "KKK");
  Frame()->Action(cmd::kFileInput)->trigger();
  View()->OnKeyDown('K', 2);
  EXPECT_EQ(Doc()->Text(), " ");
}

TEST_F(PellatonViewTest, RightClickShowsThePracticeMenuWithTheModeChecked) {
  Start();
  Frame()->Action(cmd::kRandom)->trigger();
  QMenu* shown = nullptr;
  bool randomChecked = false;
  QTimer::singleShot(50, [&] {
    shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (shown != nullptr) {
      for (QAction* action : shown->actions()) {
        if (action->data().toInt() == cmd::kRandom) randomChecked = action->isChecked();
      }
      shown->close();
    }
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                          View()->viewport()->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(View()->viewport(), &click);
  EXPECT_EQ(shown, Frame()->PracticeMenu());
  EXPECT_TRUE(randomChecked);
}

}  // namespace
