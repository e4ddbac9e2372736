// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/cli_alphabet.h"

// Wabun, the Japanese kana Morse code: the 48 kana of the iroha with ン,
// the voiced and semi-voiced marks as signals of their own, the long vowel
// mark, the comma, the closing bracket, parentheses, and the opening
// (ホレ) and closing (ラタ) signals.
struct WabunSign {
  std::u32string_view kana;  // in katakana
  std::string_view pattern;
};
const std::vector<WabunSign>& WabunTable();

// The byte that keys one sign of the table (a kana in katakana, a mark,
// "ホレ"), written in keys as the table writes it; 0 for none.
char WabunSignByte(std::u32string_view sign);

// The signs one character of kana stands for, as ReadWabunText keys it:
// one byte, two for a voiced or semi-voiced kana (ガ as カ ゛); empty when
// point is no kana or mark of the code.
std::string WabunSignsOf(char32_t point);

// The order in which Wabun lessons teach the signs, Koch's way: lesson N
// practises the first N. Frequent kana come first and each new sign sounds
// unlike the last few, short and long signs alternating; the voiced and
// semi-voiced marks, the long vowel mark and the comma follow the kana, and
// the obsolete ヰ and ヱ come last.
inline constexpr std::u32string_view kWabunLessonOrder =
    U"ノンイトシカタニルテスナウハマコオヨキクラリレモサツアケヤロセホミチエメワソネヒフユヘムヌヲ゛゜ー、ヰ"
    U"ヱ";
inline constexpr uint32_t kLastWabunLesson = static_cast<uint32_t>(kWabunLessonOrder.size());

// The UTF-8 of text (kana and the rest of the Basic Multilingual Plane).
std::string Utf8Of(std::u32string_view text);

// The kana random Wabun practice draws from: the 47 of the iroha and ン.
inline constexpr std::u32string_view kWabunKana =
    U"イロハニホヘトチリヌルヲワカヨタレソツネナラムウヰノオクヤマケフコエテアサキユメミシヱヒモセスン";

// Reads a practice text of kana as Wabun, in UTF-8: hiragana, katakana and
// half-width katakana alike; a voiced kana (ガ) as its kana and the voiced
// mark (カ ゛), a semi-voiced one (パ) as ハ ゜; small kana (ャ ッ) as full
// size; "{ホレ}" and "{ラタ}" as the opening and closing signals; digits in
// the international code; spaces, tabs, the ideographic space and line
// ends as in ReadCliText. Latin letters are not sent: the first is kept in
// latin, so that the caller can refuse the text. Anything else is skipped
// and counted. The kana are keyed as SignCode bytes written in katakana.
CliText ReadWabunText(std::string_view bytes, bool cutShort);

// A Wabun text's bytes in UTF-8: converted from encoding when one is named
// (an iconv name: "SHIFT_JIS", "EUC-JP"...), else taken as UTF-8 unless
// they are not, and read as Shift-JIS (Windows' CP932) then. Empty, with
// the reason in error, when they are not text in the encoding named.
// True when iconv can read text in encoding ("SHIFT_JIS", "EUC-JP").
bool IsKnownEncoding(const std::string& encoding);

std::string WabunBytesAsUtf8(std::string_view bytes, const std::string& encoding, bool cutShort,
                             std::string& error);
