#include "app/sent_text_layout.h"

#include "text/pellaton_doc.h"

void SentTextLayout::Update(const CPellatonDoc& doc, uint32_t charsPerLine) {
  if (charsPerLine != m_charsPerLine || doc.TextGeneration() != m_textGeneration ||
      doc.PlayPosition() < m_laidOut) {
    Reset(doc, charsPerLine);
  }
  if (doc.PlayPosition() == m_laidOut) return;
  // Every line but the last ended at a carriage return or a full line, so it
  // stays as it is; the last may have ended only because nothing more had
  // been played, so it is laid out again with what came after it.
  uint32_t start = 0;
  if (!m_lineStarts.empty()) {
    start = m_lineStarts.back();
    m_lineStarts.pop_back();
  }
  for (int used = doc.GetSentLine(m_line.data(), m_charsPerLine, start); used != 0;
       used = doc.GetSentLine(m_line.data(), m_charsPerLine, start)) {
    m_lineStarts.push_back(start);
    start += static_cast<uint32_t>(used);
  }
  m_laidOut = doc.PlayPosition();
}

void SentTextLayout::Reset(const CPellatonDoc& doc, uint32_t charsPerLine) {
  m_lineStarts.clear();
  m_line.assign(size_t{charsPerLine} + 1, '\0');
  m_charsPerLine = charsPerLine;
  m_textGeneration = doc.TextGeneration();
  m_laidOut = 0;
}
