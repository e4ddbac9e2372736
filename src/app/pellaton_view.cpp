// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pellaton_view.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "app/main_frame.h"
#include "platform/ui/virtual_key.h"
#include "text/pellaton_doc.h"

CPellatonView::CPellatonView(CPellatonDoc* doc, CMainFrame* frame)
    : QAbstractScrollArea(frame), m_doc(doc), m_frame(frame) {
  setObjectName(QStringLiteral("PellatonView"));
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

CPellatonView::~CPellatonView() = default;

QFont CPellatonView::TextFont() {
  // IPAGothic is fixed-pitch with half-width characters half an em wide, so
  // a 20 pixel font gives exactly the 10 x 20 cell. The fall-backs are
  // fixed-pitch too, with a cell close to it.
  static const QFont font = [] {
    QFont chosen;
    for (const char* family : {"IPAGothic", "Noto Sans Mono CJK JP", "DejaVu Sans Mono", "Monospace"}) {
      QString name = QString::fromLatin1(family);
      if (QFontDatabase::hasFamily(name)) {
        chosen = QFont(name);
        break;
      }
    }
    chosen.setStyleHint(QFont::TypeWriter);
    chosen.setFixedPitch(true);
    chosen.setPixelSize(kCharHeight);
    chosen.setWeight(QFont::Normal);
    chosen.setHintingPreference(QFont::PreferFullHinting);
    return chosen;
  }();
  return font;
}

void CPellatonView::OnDraw(QPainter& painter, const QRect& exposed) {
  painter.setFont(TextFont());
  LayOut();
  const uint32_t charsPerLine = CharsPerLine();
  const uint32_t shownEnd = ShownEnd();
  const int lineCount = m_layout.LineCount();
  if (exposed.isEmpty()) return;
  // One line more on either side, so that a glyph reaching out of its cell
  // into the exposed area is drawn as a full repaint would draw it.
  const int first = std::clamp(exposed.top() / kLineHeight - 1, 0, lineCount);
  const int end = std::clamp(exposed.bottom() / kLineHeight + 2, 0, lineCount);
  std::vector<char> line(charsPerLine + 1);  // sized for the window, however wide
  const int clientWidth = viewport()->width();
  for (int n = first; n < end; ++n) {
    const uint32_t start = m_layout.LineStart(n);
    m_doc->GetSentLine(line.data(), charsPerLine, start);
    // The last line shown may stop inside what has been played.
    line[std::min<size_t>(shownEnd - start, charsPerLine)] = '\0';
    const QRect cell(1, kLineHeight * n, clientWidth + horizontalScrollBar()->value(), kLineHeight);
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromLatin1(line.data()));
  }
}

uint32_t CPellatonView::CharsPerLine() const {
  return static_cast<uint32_t>(std::max(viewport()->width(), 0) / kCharWidth);
}

uint32_t CPellatonView::ShownEnd() const {
  if (m_shownLimit == kAllPlayed) return m_doc->PlayPosition();
  if (m_limitGeneration != m_doc->TextGeneration()) return 0;
  return std::min(m_shownLimit, m_doc->PlayPosition());
}

void CPellatonView::LayOut() {
  m_layout.Update(*m_doc, CharsPerLine(), ShownEnd());
  SetScrollSizes(QSize(viewport()->width() - 10, kLineHeight * m_layout.LineCount()));
}

void CPellatonView::ShowUpTo(uint32_t count) {
  m_shownLimit = count;
  m_limitGeneration = m_doc->TextGeneration();
  const uint32_t end = ShownEnd();
  if (m_lastGeneration == m_limitGeneration && end == m_lastEnd) return;
  const bool grew = m_lastGeneration == m_limitGeneration && end > m_lastEnd;
  const uint32_t from = m_lastEnd;
  m_lastEnd = end;
  m_lastGeneration = m_limitGeneration;
  if (!grew) {
    viewport()->update();
    return;
  }
  // The scroll range follows the text even while the new lines are out of
  // sight, where no repaint would come.
  LayOut();
  viewport()->update(CellsBetween(from, end));
}

QRect CPellatonView::CellsBetween(uint32_t from, uint32_t end) const {
  const int lineCount = m_layout.LineCount();
  if (lineCount == 0) return {};
  auto lineOf = [&](uint32_t index) {
    int low = 0;
    int high = lineCount - 1;
    while (low < high) {
      const int middle = (low + high + 1) / 2;
      if (m_layout.LineStart(middle) <= index) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  };
  const int firstLine = lineOf(from);
  const int lastLine = lineOf(end > 0 ? end - 1 : 0);
  const int width = viewport()->width() + horizontalScrollBar()->value();
  // A character's glyph may reach a little out of its cell: one cell more on
  // either side.
  int left = 0;
  int right = width;
  if (firstLine == lastLine) {
    const auto column = static_cast<int>(from - m_layout.LineStart(firstLine));
    left = std::max(0, 1 + (column - 1) * kCharWidth);
    right = std::min(width, 1 + (static_cast<int>(end - m_layout.LineStart(firstLine)) + 1) * kCharWidth);
  }
  const QRect text(left, kLineHeight * firstLine, right - left, kLineHeight * (lastLine - firstLine + 1));
  return text.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void CPellatonView::OnInitialUpdate() {
  viewport()->update();
  SetScrollSizes(QSize(100, 100));
}

void CPellatonView::OnKeyDown(uint8_t virtualKey, int repeatCount) {
  if (m_frame->GetMode() != 1) return;
  for (int i = 0; i < repeatCount; ++i) m_doc->AppendChar(static_cast<char>(virtualKey));
}

void CPellatonView::OnContextMenu(const QPoint& globalPoint) {
  if (QMenu* menu = m_frame->PracticeMenu(); menu != nullptr) menu->exec(globalPoint);
}

void CPellatonView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  painter.translate(-scroll);
  OnDraw(painter, event->rect().translated(scroll));
}

void CPellatonView::keyPressEvent(QKeyEvent* event) {
  // Keys held with Alt, and F10, are system keys (menu access): they never
  // become practice characters. Shift+F10 asks for the context menu.
  if (event->modifiers().testFlag(Qt::AltModifier)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_F10) {
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
      OnContextMenu(viewport()->mapToGlobal(QPoint(0, 0)));
    }
    event->accept();
    return;
  }
  OnKeyDown(VirtualKeyCode(*event), std::max(event->count(), 1));
  // Scrolling keys keep their usual effect on the scroll bars.
  QAbstractScrollArea::keyPressEvent(event);
}

void CPellatonView::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard the menu opens at the view's corner, where the user
  // can see it, instead of at the screen's.
  QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                          : viewport()->mapToGlobal(QPoint(0, 0));
  OnContextMenu(at);
  event->accept();
}

void CPellatonView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

bool CPellatonView::focusNextPrevChild(bool /*next*/) {
  // Tab is a key like any other here, not a way out of the view.
  return false;
}

void CPellatonView::SetScrollSizes(QSize total) {
  total = total.expandedTo(QSize(0, 0));
  if (total == m_scrollSizes) return;
  m_scrollSizes = total;
  UpdateScrollBars();
}

void CPellatonView::UpdateScrollBars() {
  // A page is a tenth of the scroll size and a line a tenth of a page.
  auto configure = [](QScrollBar* bar, int total, int client) {
    bar->setRange(0, std::max(0, total - client));
    bar->setPageStep(std::max(1, total / 10));
    bar->setSingleStep(std::max(1, total / 100));
  };
  configure(horizontalScrollBar(), m_scrollSizes.width(), viewport()->width());
  configure(verticalScrollBar(), m_scrollSizes.height(), viewport()->height());
}
