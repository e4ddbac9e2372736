// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A text as the scorer compares it: one symbol per sign the learner hears,
// read as an export reads its text. Letters are folded to capitals, the
// full-width forms an input method types are their ASCII twins, every run
// of white space (the ideographic space included) is one kWordGap, and a
// prosign written in braces ("{AR}") is one symbol, its keyed byte. Kana
// are their Wabun signs, hiragana and katakana alike, a voiced kana two
// (ガ as カ and ゛), as they sound. '<' and '>' sound nothing and are
// dropped. Any other character beyond ASCII (a learner's "é") is
// kOtherSymbol, so that it counts as one wrong character rather than as the
// bytes of its UTF-8 form.
using CopySymbol = uint8_t;
using CopySymbols = std::vector<CopySymbol>;

inline constexpr CopySymbol kWordGap = ' ';
inline constexpr CopySymbol kOtherSymbol = 0x7f;

// The symbols of text, white space trimmed at both ends.
CopySymbols ToCopySymbols(std::string_view text);

// How a symbol is shown: "K", "{AR}", "カ", "space", or "(other)".
std::string SymbolName(CopySymbol symbol);
