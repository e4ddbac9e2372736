// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/copy_marks.h"

#include <gtest/gtest.h>

namespace {

// The cells as "sent/copied/step" with _ for none and steps = x - +.
std::string Cells(const std::vector<MarkedCell>& cells) {
  std::string text;
  for (const MarkedCell& cell : cells) {
    text += cell.sent ? static_cast<char>(*cell.sent) : '_';
    text += cell.copied ? static_cast<char>(*cell.copied) : '_';
    // The step's numeric value indexes this string, so the enumerators must run match, wrong,
    // missed, extra; reordering them would change the printed signs.
    text += "=x-+"[static_cast<int>(cell.step)];
    text += ' ';
  }
  return text;
}

TEST(CopyMarks, EachSentAndCopiedSymbolHasItsPlace) {
  // In the first row X replaces M and Q is extra, giving MXx and _Q+. The last row folds small
  // letters and takes two spaces as one.
  struct Case {
    const char* sent;
    const char* copied;
    const char* cells;
  } cases[] = {
      {"KMRK", "KXRQK", "KK= MXx RR= _Q+ KK= "},
      {"KMRKM", "KMRK", "KK= MM= RR= KK= M_- "},
      {"KM RK", "km  rk", "KK= MM=   = RR= KK= "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(Cells(MarkCopy(ToCopySymbols(c.sent), ToCopySymbols(c.copied))), c.cells);
  }
}

}  // namespace
