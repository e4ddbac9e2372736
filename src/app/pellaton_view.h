// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QSize>
#include <cstdint>

#include "app/sent_text_layout.h"

class CMainFrame;
class CPellatonDoc;
class QFont;
class QPainter;
class QRect;

// Shows the played part of the practice text, the characters that have
// already gone to the sounder (or, when the frame says so, only those of them
// that have been heard), line by line in a fixed-pitch font with a 10 x 20
// pixel cell, and in keyboard mode turns key presses into practice
// characters. It keeps where each line of the played text starts and brings
// that up to date from the document at every repaint, so that a repaint
// costs the lines it shows and the characters played since the last one,
// however long the text. The view never scrolls by itself.
class CPellatonView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kCharWidth = 10;
  static constexpr int kCharHeight = 20;
  static constexpr int kLineHeight = 21;
  // ShowUpTo's count for "every character played".
  static constexpr uint32_t kAllPlayed = UINT32_MAX;

  CPellatonView(CPellatonDoc* doc, CMainFrame* frame);
  ~CPellatonView() override;

  // Draws the lines of the played text that meet exposed into painter, which
  // is already translated for the scroll position, then sets the scroll
  // sizes to the whole text. exposed is in the text's pixels, whose origin is
  // the top-left corner of the first line (the viewport's rectangle moved by
  // the scroll position); lines outside it are left out, as the clipping
  // would drop them anyway.
  void OnDraw(QPainter& painter, const QRect& exposed);
  // Resets the scroll sizes to 100 x 100 and asks for a repaint.
  void OnInitialUpdate();
  // Shows the first count characters of the document's current text, as far
  // as they have been played (kAllPlayed: all that have been played), and
  // asks for a repaint of the cells of the characters that appear; of the
  // whole view when the text was cleared since. Cheap when nothing changes:
  // the frame calls it on every tick.
  void ShowUpTo(uint32_t count);
  // In keyboard mode appends the low byte of virtualKey to the document,
  // repeatCount times.
  void OnKeyDown(uint8_t virtualKey, int repeatCount);
  // Shows the frame's 環境 menu at globalPoint.
  void OnContextMenu(const QPoint& globalPoint);
  // The view handles no command itself.
  bool OnCmdMsg(int /*command*/) { return false; }

  // How many characters of the text are shown: min(ShowUpTo's count, play
  // position), none of a text cleared after ShowUpTo.
  uint32_t ShownEnd() const;
  // The scroll range the last layout asked for, in pixels.
  QSize ScrollSizes() const { return m_scrollSizes; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // The fixed-pitch font the text is drawn in.
  static QFont TextFont();
  uint32_t CharsPerLine() const;
  // Brings the line starts and the scroll sizes up to date.
  void LayOut();
  // The viewport's rectangle of the cells from character from up to end.
  QRect CellsBetween(uint32_t from, uint32_t end) const;
  void SetScrollSizes(QSize total);
  void UpdateScrollBars();

  CPellatonDoc* m_doc;
  CMainFrame* m_frame;
  SentTextLayout m_layout;
  QSize m_scrollSizes{100, 100};
  uint32_t m_shownLimit = kAllPlayed;
  uint64_t m_limitGeneration = 0;
  // What the last ShowUpTo showed.
  uint32_t m_lastEnd = 0;
  uint64_t m_lastGeneration = 0;
};
