// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sent_text_layout.h"

#include <algorithm>

#include "text/pellaton_doc.h"

void SentTextLayout::Update(const CPellatonDoc& doc, uint32_t charsPerLine, uint32_t end) {
  end = std::min(end, doc.PlayPosition());
  if (charsPerLine != m_charsPerLine || doc.TextGeneration() != m_textGeneration || end < m_laidOut) {
    Reset(doc, charsPerLine);
  }
  if (end == m_laidOut) return;
  // Every line but the last ended at a carriage return or a full line, so it
  // stays as it is; the last may have ended only because nothing more had
  // been played, so it is laid out again with what came after it.
  uint32_t start = 0;
  if (!m_lineStarts.empty()) {
    start = m_lineStarts.back();
    m_lineStarts.pop_back();
  }
  // A line cut short by the end is laid out as if the text had been played
  // up to there.
  while (start < end) {
    const int used = doc.GetSentLine(m_line.data(), m_charsPerLine, start);
    if (used == 0) break;
    m_lineStarts.push_back(start);
    start = std::min(start + static_cast<uint32_t>(used), end);
  }
  m_laidOut = end;
}

void SentTextLayout::Reset(const CPellatonDoc& doc, uint32_t charsPerLine) {
  m_lineStarts.clear();
  m_line.assign(size_t{charsPerLine} + 1, '\0');
  m_charsPerLine = charsPerLine;
  m_textGeneration = doc.TextGeneration();
  m_laidOut = 0;
}
