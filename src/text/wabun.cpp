// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/wabun.h"

#include <iconv.h>

#include <string>

#include "sound/keying_table.h"

namespace {

// Voiced and semi-voiced katakana and the kana they are made of.
constexpr std::u32string_view kVoiced = U"ガギグゲゴザジズゼゾダヂヅデドバビブベボヴ";
constexpr std::u32string_view kVoicedBase = U"カキクケコサシスセソタチツテトハヒフヘホウ";
constexpr std::u32string_view kSemiVoiced = U"パピプペポ";
constexpr std::u32string_view kSemiVoicedBase = U"ハヒフヘホ";
constexpr std::u32string_view kSmall = U"ァィゥェォッャュョヮヵヶ";
constexpr std::u32string_view kSmallFull = U"アイウエオツヤユヨワカケ";
// Half-width katakana from U+FF66 on, as full-width ones.
constexpr std::u32string_view kHalfWidth =
    U"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリ"
    U"ルレロワン";

// One character as the katakana (or ASCII) Wabun reads it: hiragana and
// half-width forms as katakana, full-width ASCII as ASCII.
char32_t Normalised(char32_t point) {
  if (point >= 0x3041 && point <= 0x3096) return point + 0x60;  // hiragana
  if (point >= 0xFF66 && point <= 0xFF9D) return kHalfWidth[point - 0xFF66];
  if (point == 0xFF9E) return U'゛';
  if (point == 0xFF9F) return U'゜';
  if (point == 0xFF64) return U'、';
  if (point == 0xFF63) return U'」';
  if (point == 0x309B) return U'゛';  // the spacing voiced marks
  if (point == 0x309C) return U'゜';
  if (point >= 0xFF01 && point <= 0xFF5E) return point - 0xFEE0;  // full-width ASCII
  if (point == U'（') return U'(';
  if (point == U'）') return U')';
  if (point == 0x3000) return U' ';
  return point;
}

bool IsLatinLetter(char32_t point) {
  return (point >= U'A' && point <= U'Z') || (point >= U'a' && point <= U'z');
}

// The signs of one kana: itself, or its base and the voiced or semi-voiced
// mark; empty when it is no kana of the code.
std::u32string SignsOf(char32_t kana) {
  if (const size_t at = kVoiced.find(kana); at != std::u32string_view::npos) {
    return {kVoicedBase[at], U'゛'};
  }
  if (const size_t at = kSemiVoiced.find(kana); at != std::u32string_view::npos) {
    return {kSemiVoicedBase[at], U'゜'};
  }
  if (const size_t at = kSmall.find(kana); at != std::u32string_view::npos) return {kSmallFull[at]};
  return {kana};
}

// bytes converted from encoding to UTF-8 by iconv; false when they are not
// text in that encoding, or iconv does not know it.
bool ConvertToUtf8(std::string_view bytes, const char* encoding, std::string& utf8) {
  iconv_t converter = ::iconv_open("UTF-8", encoding);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(bytes);
  utf8.assign(in.size() * 3 / 2 + 16, '\0');
  char* from = in.data();
  size_t fromLeft = in.size();
  char* to = utf8.data();
  size_t toLeft = utf8.size();
  const size_t result = ::iconv(converter, &from, &fromLeft, &to, &toLeft);
  ::iconv_close(converter);
  if (result == static_cast<size_t>(-1)) return false;
  utf8.resize(utf8.size() - toLeft);
  return true;
}

bool IsUtf8(std::string_view bytes) {
  const std::u32string points = CodePointsOf(bytes, true);
  return points.find(kNotUtf8) == std::u32string::npos;
}

}  // namespace

std::string Utf8Of(std::u32string_view text) {
  std::string bytes;
  for (const char32_t point : text) {
    if (point < 0x80) {
      bytes += static_cast<char>(point);
    } else if (point < 0x800) {
      bytes += static_cast<char>(0xC0 | (point >> 6));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | (point >> 12));
      bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return bytes;
}

bool IsKnownEncoding(const std::string& encoding) {
  iconv_t converter = ::iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(converter);
  return true;
}

std::string WabunBytesAsUtf8(std::string_view bytes, const std::string& encoding, bool cutShort,
                             std::string& error) {
  std::string utf8;
  if (!encoding.empty()) {
    // A text cut short may end inside a character: that part is dropped.
    std::string_view whole = bytes;
    for (int trim = 0; trim < 4; ++trim) {
      if (ConvertToUtf8(whole, encoding.c_str(), utf8)) return utf8;
      if (!cutShort || whole.empty()) break;
      whole.remove_suffix(1);
    }
    error = "it is not text in " + encoding + " (or iconv does not know that encoding)";
    return {};
  }
  // Shift-JIS, as Windows writes Japanese, when the bytes are no UTF-8.
  if (!IsUtf8(bytes) && ConvertToUtf8(bytes, "CP932", utf8)) return utf8;
  return std::string(bytes);
}

char WabunSignByte(std::u32string_view kana) {
  for (const WabunSign& sign : WabunTable()) {
    if (sign.kana == kana) return SignCode(sign.pattern, Utf8Of(sign.kana));
  }
  return 0;
}

std::string WabunSignsOf(char32_t point) {
  std::string codes;
  for (const char32_t sign : SignsOf(Normalised(point))) {
    const char code = WabunSignByte(std::u32string_view(&sign, 1));
    if (code == 0) return {};
    codes += code;
  }
  return codes;
}

const std::vector<WabunSign>& WabunTable() {
  static const std::vector<WabunSign> table = {
      {U"イ", ".-"},       {U"ロ", ".-.-"},    {U"ハ", "-..."},   {U"ニ", "-.-."},  {U"ホ", "-.."},
      {U"ヘ", "."},        {U"ト", "..-.."},   {U"チ", "..-."},   {U"リ", "--."},   {U"ヌ", "...."},
      {U"ル", "-.--."},    {U"ヲ", ".---"},    {U"ワ", "-.-"},    {U"カ", ".-.."},  {U"ヨ", "--"},
      {U"タ", "-."},       {U"レ", "---"},     {U"ソ", "---."},   {U"ツ", ".--."},  {U"ネ", "--.-"},
      {U"ナ", ".-."},      {U"ラ", "..."},     {U"ム", "-"},      {U"ウ", "..-"},   {U"ヰ", ".-..-"},
      {U"ノ", "..--"},     {U"オ", ".-..."},   {U"ク", "...-"},   {U"ヤ", ".--"},   {U"マ", "-..-"},
      {U"ケ", "-.--"},     {U"フ", "--.."},    {U"コ", "----"},   {U"エ", "-.---"}, {U"テ", ".-.--"},
      {U"ア", "--.--"},    {U"サ", "-.-.-"},   {U"キ", "-.-.."},  {U"ユ", "-..--"}, {U"メ", "-...-"},
      {U"ミ", "..-.-"},    {U"シ", "--.-."},   {U"ヱ", ".--.."},  {U"ヒ", "--..-"}, {U"モ", "-..-."},
      {U"セ", ".---."},    {U"ス", "---.-"},   {U"ン", ".-.-."},  {U"゛", ".."},    {U"゜", "..--."},
      {U"ー", ".--.-"},    {U"、", ".-.-.-"},  {U"」", ".-.-.."}, {U"(", "-.--.-"}, {U")", ".-..-."},
      {U"ホレ", "-..---"}, {U"ラタ", "...-."},
  };
  return table;
}

CliText ReadWabunText(std::string_view bytes, bool cutShort) {
  const std::u32string points = CodePointsOf(bytes, cutShort);
  CliText read;
  for (size_t i = 0; i < points.size(); ++i) {
    ++read.characters;
    const char32_t point = Normalised(points[i]);
    if (point == kNotUtf8) {
      ++read.skipped.bytes;
    } else if (point == U' ' || point == U'\t') {
      read.text += ' ';
    } else if (point == U'\r' || point == U'\n') {
      if (point == U'\n' && i > 0 && points[i - 1] == U'\r') continue;  // CR LF is one line end
      read.text += '\r';
    } else if (point >= U'0' && point <= U'9') {
      read.text += static_cast<char>(point);
    } else if (IsLatinLetter(point)) {
      if (read.latin.empty()) read.latin = Utf8Of(std::u32string(1, point));
      ++read.skipped.symbols;
    } else if (point == U'{') {
      // The opening and closing signals, in kana of any kind.
      const size_t close = points.find(U'}', i);
      std::u32string inside;
      for (size_t k = i + 1; close != std::u32string::npos && k < close && k < i + 4; ++k) {
        inside += Normalised(points[k]);
      }
      const char code = close != std::u32string::npos && close - i == 3 ? WabunSignByte(inside) : 0;
      if (code == 0) {
        ++read.skipped.braces;
        continue;
      }
      read.text += code;
      read.characters += close - i;
      i = close;
    } else {
      bool sent = false;
      for (const char32_t sign : SignsOf(point)) {
        const char code = WabunSignByte(std::u32string(1, sign));
        if (code == 0) break;
        read.text += code;
        sent = true;
      }
      if (sent) continue;
      if (point < 0x20 || point == 0x7F) {
        ++read.skipped.controls;
      } else if (point < 0x80) {
        ++read.skipped.symbols;
      } else {
        ++read.skipped.others;
      }
    }
  }
  return read;
}
