// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pellaton_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "res/command_ids.h"
#include "support/frame_fixture.h"
#include "support/full_layout.h"

namespace {

class PellatonViewTest : public FrameFixture {
 protected:
  // Replaces the text with text, played up to played characters (all of it
  // by default), without a repaint.
  void Play(const std::string& text, size_t played = std::string::npos) {
    Doc()->ClearText();
    for (char ch : text) Doc()->AppendChar(ch);
    for (size_t i = 0; i < std::min(played, text.size()); ++i) Doc()->NextChar();
  }

  // Plays the whole text and lays it out as a repaint does.
  void PlayAndDraw(const std::string& text) {
    Play(text);
    Draw(View()->viewport()->rect());
  }

  // Draws what a repaint exposing area (in the text's pixels) draws, onto the
  // window's background.
  QImage Draw(const QRect& area) {
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Background());
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    View()->OnDraw(painter, area);
    m_font = painter.font();
    return image;
  }

  // Every line of the played text, in a picture as wide as the window.
  QImage DrawAll() {
    Draw(QRect(0, 0, 1, 1));  // brings the scroll height up to date
    return Draw(QRect(0, 0, View()->viewport()->width(), View()->ScrollSizes().height() + 21));
  }

  // What a repaint drew when every repaint laid out the whole played text
  // from its first character: the reference the view must still match.
  QImage DrawAllFromScratch() {
    const int width = View()->viewport()->width();
    const auto charsPerLine = static_cast<uint32_t>(width / 10);
    std::vector<char> line(charsPerLine + 1);
    std::vector<std::string> lines;
    for (uint32_t start : FullLayout(*Doc(), charsPerLine)) {
      Doc()->GetSentLine(line.data(), charsPerLine, start);
      lines.emplace_back(line.data());
    }
    QImage image(width, 21 * static_cast<int>(lines.size()) + 21, QImage::Format_RGB32);
    image.fill(Background());
    QPainter painter(&image);
    painter.setFont(m_font);
    for (size_t n = 0; n < lines.size(); ++n) {
      painter.drawText(QRect(1, 21 * static_cast<int>(n), width, 21),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromLatin1(lines[n]));
    }
    EXPECT_EQ(View()->ScrollSizes().height(), 21 * static_cast<int>(lines.size()));
    return image;
  }

  QColor Background() const { return View()->viewport()->palette().color(QPalette::Base); }

  // Lines of exactly a full width, returns after full lines, empty lines and
  // short lines, for the current width.
  std::string MixedText() const {
    const auto perLine = static_cast<size_t>(View()->viewport()->width() / 10);
    std::string text;
    for (int block = 0; block < 6; ++block) {
      text += std::string(perLine, static_cast<char>('A' + block)) + "\r";
      text += std::string(perLine + 3, 'k') + "\r\r";
      text += "CQ DE JA1ZZ\r";
    }
    return text;
  }

  QFont m_font;  // the font the view drew with last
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

// The view keeps where lines start between repaints; whatever happened to
// the text and the window since, it must draw what a layout from the first
// character draws.
TEST_F(PellatonViewTest, TextGrowingBetweenRepaintsDrawsAsALayoutFromScratch) {
  Start();
  Frame()->resize(600, 400);
  const std::string text = MixedText();
  Play(text, 0);
  for (size_t played = 1; played <= text.size(); ++played) {
    Doc()->NextChar();
    Draw(View()->viewport()->rect());
    if (played % 97 == 0 || played == text.size()) {
      const QImage drawn = DrawAll();
      ASSERT_EQ(drawn, DrawAllFromScratch()) << played << " characters played";
    }
  }
}

TEST_F(PellatonViewTest, WidthChangesAndClearedTextDrawAsALayoutFromScratch) {
  Start();
  Frame()->resize(600, 400);
  const std::string text = MixedText();
  Play(text);
  DrawAll();
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"narrower, width not a multiple of ten", [&] { Frame()->resize(437, 300); }},
      {"wider", [&] { Frame()->resize(803, 300); }},
      {"a few characters wide", [&] { View()->setFixedWidth(45); }},
      {"back to a width",
       [&] {
         View()->setMinimumWidth(0);
         View()->setMaximumWidth(QWIDGETSIZE_MAX);
         Frame()->resize(700, 400);
         QApplication::processEvents();
       }},
      {"cleared, refilled shorter", [&] { Play("SHORT\rTEXT"); }},
      {"cleared, refilled further without a repaint between", [&] { Play(text + text); }},
      {"cleared, refilled to the same length", [&] { Play(std::string(text.size(), '\r')); }},
      {"cleared, nothing played yet", [&] { Play(text, 0); }},
      {"played after the clear",
       [&] {
         for (int i = 0; i < 100; ++i) Doc()->NextChar();
       }},
  };
  for (const Case& c : cases) {
    c.change();
    ASSERT_GT(View()->viewport()->width(), 0) << c.name;
    const QImage drawn = DrawAll();
    ASSERT_EQ(drawn, DrawAllFromScratch()) << c.name << ", " << View()->viewport()->width() << " pixels wide";
    const int height = View()->ScrollSizes().height();
    EXPECT_EQ(View()->ScrollSizes().width(), std::max(0, View()->viewport()->width() - 10)) << c.name;
    EXPECT_EQ(View()->verticalScrollBar()->maximum(), std::max(0, height - View()->viewport()->height()))
        << c.name;
  }
}

TEST_F(PellatonViewTest, RepaintOfAPartDrawsWhatAFullRepaintDraws) {
  Start();
  Frame()->resize(600, 400);
  Play(MixedText());
  const QImage all = DrawAll();
  const int width = all.width();
  const int height = all.height();
  struct Case {
    const char* name;
    QRect area;
  };
  const Case cases[] = {
      {"first line", QRect(0, 0, width, 21)},
      {"band across line boundaries", QRect(0, 100, width, 37)},
      {"one row on a line boundary", QRect(0, 42, width, 1)},
      {"one pixel", QRect(13, 64, 1, 1)},
      {"a column", QRect(120, 0, 30, height)},
      {"the last line and below", QRect(0, height - 40, width, 40)},
  };
  for (const Case& c : cases) EXPECT_EQ(Draw(c.area), all.copy(c.area)) << c.name;
}

TEST_F(PellatonViewTest, PaintEventDrawsTheScrolledPartOfTheText) {
  Start();
  Frame()->resize(600, 400);
  Play(MixedText());
  const QImage all = DrawAll();
  const QSize client = View()->viewport()->size();
  for (int scroll : {0, 1, 200, View()->verticalScrollBar()->maximum()}) {
    View()->verticalScrollBar()->setValue(scroll);
    ASSERT_EQ(View()->verticalScrollBar()->value(), scroll);
    const QImage shown = View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, all.copy(QRect(QPoint(0, scroll), client))) << "scrolled to " << scroll;
  }
}

// With a sound device that reports what has been heard, a character shows
// once its first sample has sounded, and only its cells are repainted.
class HeardTextTest : public PellatonViewTest {
 protected:
  void SetUp() override {
    PellatonViewTest::SetUp();
    Start();
    m_device->heardSamples = 0;
    View()->viewport()->installEventFilter(&m_paints);
  }

  struct PaintSpy : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted |= static_cast<QPaintEvent*>(event)->rect();
      return QObject::eventFilter(watched, event);
    }
    QRect painted;
  } m_paints;
};

TEST_F(HeardTextTest, ACharacterShowsWhenItsFirstSampleIsHeard) {
  for (char ch : std::string("EAT")) Doc()->AppendChar(ch);  // keyboard input
  ASSERT_TRUE(WaitFor([&] { return m_device->Buffers().size() == 1; }));
  const auto e = static_cast<uint64_t>(m_device->Buffers()[0].size());
  m_device->FinishPlaying();
  ASSERT_TRUE(WaitFor([&] { return m_device->Buffers().size() == 2; }));
  QTest::qWait(30);
  EXPECT_EQ(View()->ShownEnd(), 0u) << "sent, not heard";

  m_device->heardSamples = 1;
  ASSERT_TRUE(WaitFor([&] { return View()->ShownEnd() == 1; }));
  m_device->heardSamples = e;  // all of E, none of A
  QTest::qWait(30);
  EXPECT_EQ(View()->ShownEnd(), 1u);
  m_paints.painted = {};
  m_device->heardSamples = e + 1;
  ASSERT_TRUE(WaitFor([&] { return View()->ShownEnd() == 2; }));
  QTest::qWait(30);
  // A's cell and one either side, in the first line.
  EXPECT_FALSE(m_paints.painted.isEmpty());
  EXPECT_LE(m_paints.painted.width(), 3 * CPellatonView::kCharWidth + 1);
  EXPECT_LE(m_paints.painted.bottom(), CPellatonView::kLineHeight);
}

TEST_F(HeardTextTest, TheCharacterOfAFailedWriteShowsWhenHeardInsideTheErrorBox) {
  // A server that went away comes back while the "Error@Write" box is open
  // and plays the kept character first. Nothing else is pending, so no tick
  // runs to note it: the view must know it all the same.
  uint32_t shownInBox = 0;
  SetMessageBoxPresenter([&](const std::string&, const std::string& text) {
    if (text != "Error@Write") return;
    m_device->heardSamples = m_device->Stream().size() + 1;  // its first sample
    m_device->TellListener();
    static_cast<void>(QTest::qWaitFor([&] { return View()->ShownEnd() == 2; }, 2000));
    shownInBox = View()->ShownEnd();
  });
  for (char ch : std::string("EA")) Doc()->AppendChar(ch);
  ASSERT_TRUE(WaitFor([&] { return m_device->Buffers().size() == 1; }));
  m_device->writeResult = kWaveOutNoDevice;
  m_device->FinishPlaying();
  ASSERT_TRUE(WaitFor([&] { return m_device->CallCounts().write == 2; }));
  EXPECT_EQ(shownInBox, 2u);
}

TEST_F(HeardTextTest, ANewTextStartsUnheard) {
  for (char ch : std::string("EE")) Doc()->AppendChar(ch);
  ASSERT_TRUE(WaitFor([&] { return m_device->Buffers().size() == 1; }));
  m_device->heardSamples = 1;
  ASSERT_TRUE(WaitFor([&] { return View()->ShownEnd() == 1; }));
  Frame()->OnCommand(cmd::kKeyboardInput);  // clears the text
  m_device->FinishPlaying();
  Doc()->AppendChar('T');
  ASSERT_TRUE(WaitFor([&] { return m_device->Buffers().size() == 2; }));
  QTest::qWait(30);
  EXPECT_EQ(View()->ShownEnd(), 0u);
  m_device->heardSamples = m_device->Stream().size() - m_device->Buffers()[1].size() + 1;
  ASSERT_TRUE(WaitFor([&] { return View()->ShownEnd() == 1; }));
}

}  // namespace
