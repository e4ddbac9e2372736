// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/copy_text.h"

#include <cctype>

#include "sound/keying_table.h"
#include "text/cli_alphabet.h"
#include "text/wabun.h"

namespace {

bool IsWhiteSpace(char32_t point) {
  return point == U' ' || point == U'\t' || point == U'\n' || point == U'\r' || point == U'\v' ||
         point == U'\f' || point == 0x3000;  // the ideographic space an input method types
}

// The prosign between the braces at points[at] and points[close].
CopySymbol ProsignWithin(const std::u32string& points, size_t at, size_t close, size_t& length) {
  std::string letters;
  for (size_t i = at + 1; i < close; ++i) {
    if (points[i] >= 0x80) return 0;
    letters += static_cast<char>(std::toupper(static_cast<int>(points[i])));
  }
  const auto code = static_cast<CopySymbol>(ProsignCode(letters));
  if (code != 0) length = close - at + 1;
  return code;
}

// The prosign written at points[at] ("{AR}..."), with how many code points
// it takes; 0 when none starts there.
CopySymbol ProsignAt(const std::u32string& points, size_t at, size_t& length) {
  // The brace first, and its close looked for only as far as the longest
  // group an export keys as one character (32 letters) reaches, so that
  // reading a text stays linear in its length however many braces it holds.
  constexpr size_t kLongestGroup = 32;
  if (points[at] != U'{') return 0;
  const size_t close = std::u32string_view(points).substr(at, kLongestGroup + 2).find(U'}');
  if (close == std::u32string::npos) return 0;
  return ProsignWithin(points, at, at + close, length);
}

// The full-width forms U+FF01 to U+FF5E as their ASCII twins.
char32_t HalfWidth(char32_t point) {
  return point >= 0xFF01 && point <= 0xFF5E ? point - 0xFEE0 : point;
}

}  // namespace

CopySymbols ToCopySymbols(std::string_view text) {
  const std::u32string points = CodePointsOf(text, false);
  CopySymbols symbols;
  symbols.reserve(points.size());
  bool gapPending = false;
  for (size_t at = 0; at < points.size();) {
    const char32_t point = HalfWidth(points[at]);
    if (IsWhiteSpace(point) || point < 0x20) {
      gapPending = !symbols.empty();
      ++at;
      continue;
    }
    if (point == U'<' || point == U'>') {
      ++at;
      continue;
    }
    if (gapPending) symbols.push_back(kWordGap);
    gapPending = false;
    size_t length = 1;
    if (const CopySymbol prosign = ProsignAt(points, at, length); prosign != 0) {
      symbols.push_back(prosign);
    } else if (point < 0x7f) {
      symbols.push_back(static_cast<CopySymbol>(std::toupper(static_cast<int>(point))));
    } else if (const std::string signs = WabunSignsOf(point); !signs.empty()) {
      symbols.insert(symbols.end(), signs.begin(), signs.end());
    } else {
      symbols.push_back(kOtherSymbol);
    }
    at += length;
  }
  return symbols;
}

std::string SymbolName(CopySymbol symbol) {
  if (symbol == kWordGap) return "space";
  if (symbol == kOtherSymbol) return "(other)";
  if (symbol >= 0x80) {
    const char code = static_cast<char>(symbol);
    return WrittenText(std::string_view(&code, 1));
  }
  return std::string(1, static_cast<char>(symbol));
}
