// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPellatonDoc;

// Where each display line of a document's played part starts, laid out as the
// sent-text view shows it: from the first played character, a line ends
// after charsPerLine characters or at a carriage return, which it consumes
// without showing; a carriage return right after a full line gives an empty
// line. The line starts are kept between calls so that the cost of bringing
// them up to date is that of the characters played since, not of the whole
// text. Used only on the user-interface thread.
class SentTextLayout {
 public:
  // Brings the line starts up to date with the first end characters of doc's
  // played part (all of it when end is larger) for lines of charsPerLine
  // characters (0 gives no lines). Lays out again from the first character
  // when the width differs from the last call's, when the text was cleared
  // since (CPellatonDoc::TextGeneration) or when the end went back; otherwise
  // re-reads only the last line and what came after it.
  void Update(const CPellatonDoc& doc, uint32_t charsPerLine, uint32_t end = UINT32_MAX);

  // The number of lines at the last Update.
  int LineCount() const { return static_cast<int>(m_lineStarts.size()); }
  // The index in the practice text of line n's first character, for
  // 0 <= n < LineCount().
  uint32_t LineStart(int n) const { return m_lineStarts[static_cast<size_t>(n)]; }

 private:
  void Reset(const CPellatonDoc& doc, uint32_t charsPerLine);

  std::vector<uint32_t> m_lineStarts;
  std::vector<char> m_line{'\0'};  // GetSentLine's destination, charsPerLine + 1 bytes
  uint32_t m_charsPerLine = 0;
  uint64_t m_textGeneration = 0;
  uint32_t m_laidOut = 0;  // the end the line starts cover
};
