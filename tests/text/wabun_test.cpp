// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/wabun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sound/keying_table.h"
#include "support/envelope_decoder.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// The Wabun code as the Radio Station Operating Rules of Japan give it
// (無線局運用規則, 別表第一号, 和文), transcribed here on its own: ・ a dot,
// － a dash.
const std::vector<std::pair<std::string, std::string>> kPublished = {
    {"イ", "・－"},         {"ロ", "・－・－"},    {"ハ", "－・・・"},    {"ニ", "－・－・"},
    {"ホ", "－・・"},       {"ヘ", "・"},          {"ト", "・・－・・"},  {"チ", "・・－・"},
    {"リ", "－－・"},       {"ヌ", "・・・・"},    {"ル", "－・－－・"},  {"ヲ", "・－－－"},
    {"ワ", "－・－"},       {"カ", "・－・・"},    {"ヨ", "－－"},        {"タ", "－・"},
    {"レ", "－－－"},       {"ソ", "－－－・"},    {"ツ", "・－－・"},    {"ネ", "－－・－"},
    {"ナ", "・－・"},       {"ラ", "・・・"},      {"ム", "－"},          {"ウ", "・・－"},
    {"ヰ", "・－・・－"},   {"ノ", "・・－－"},    {"オ", "・－・・・"},  {"ク", "・・・－"},
    {"ヤ", "・－－"},       {"マ", "－・・－"},    {"ケ", "－・－－"},    {"フ", "－－・・"},
    {"コ", "－－－－"},     {"エ", "－・－－－"},  {"テ", "・－・－－"},  {"ア", "－－・－－"},
    {"サ", "－・－・－"},   {"キ", "－・－・・"},  {"ユ", "－・・－－"},  {"メ", "－・・・－"},
    {"ミ", "・・－・－"},   {"シ", "－－・－・"},  {"ヱ", "・－－・・"},  {"ヒ", "－－・・－"},
    {"モ", "－・・－・"},   {"セ", "・－－－・"},  {"ス", "－－－・－"},  {"ン", "・－・－・"},
    {"゛", "・・"},         {"゜", "・・－－・"},  {"ー", "・－－・－"},  {"、", "・－・－・－"},
    {"」", "・－・－・・"}, {"(", "－・－－・－"}, {")", "・－・・－・"}, {"ホレ", "－・・－－－"},
    {"ラタ", "・・・－・"},
};

std::string Dots(const std::string& published) {
  std::string pattern;
  for (size_t i = 0; i < published.size(); i += 3) pattern += published.compare(i, 3, "・") == 0 ? '.' : '-';
  return pattern;
}

std::string Utf8(std::u32string_view text) {
  std::string bytes;
  for (const char32_t point : text) {
    if (point < 0x80) {
      bytes += static_cast<char>(point);
    } else {
      bytes += static_cast<char>(0xE0 | (point >> 12));
      bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  return bytes;
}

TEST(Wabun, TableIsThePublishedOneEntryByEntry) {
  const std::vector<WabunSign>& table = WabunTable();
  ASSERT_EQ(table.size(), kPublished.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(Utf8(table[i].kana), kPublished[i].first) << i;
    EXPECT_EQ(table[i].pattern, Dots(kPublished[i].second)) << kPublished[i].first;
  }
}

// How each kind of kana is read: as katakana, voiced and semi-voiced ones as
// two signals, small ones full size; Latin letters are kept aside.
TEST(Wabun, ReadsEveryKindOfKana) {
  const struct {
    const char* name;
    std::string input;
    std::string written;
    std::string latin;
  } cases[] = {
      {"hiragana", "こんにちは", "コンニチハ", ""},
      {"voiced_and_semi_voiced", "ガパぶ", "カ゛ハ゜フ゛", ""},
      {"small_kana", "ちょっと", "チヨツト", ""},
      {"half_width", "ｶﾞｯｺｳ ｰ", "カ゛ツコウ ー", ""},
      {"signals_digits_lines", "{ホレ}１２3\r\nおわり{らた}\n", "ホレ123\rオワリラタ\r", ""},
      {"latin", "ＣＱ こ", " コ", "C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliText read = ReadWabunText(c.input, false);
    std::string written = WrittenText(read.text);
    if (!c.latin.empty()) written.erase(0, written.find(' '));
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(read.latin, c.latin);
  }
}

// Kana as Windows writes them (Shift-JIS) are found by themselves; another
// encoding is named.
TEST(Wabun, ShiftJisIsFoundAndOtherEncodingsNamed) {
  std::string error;
  EXPECT_EQ(WabunBytesAsUtf8("\x83\x52\x83\x93\x83\x6A\x83\x60\x83\x6E", "", false, error), "コンニチハ");
  EXPECT_EQ(WabunBytesAsUtf8("コンニチハ", "", false, error), "コンニチハ") << "UTF-8 stays";
  EXPECT_EQ(WabunBytesAsUtf8("\xA5\xB3\xA5\xF3", "EUC-JP", false, error), "コン");
  EXPECT_EQ(error, "");
  EXPECT_EQ(WabunBytesAsUtf8("\xA5\xB3", "NO-SUCH-ENCODING", false, error), "");
  EXPECT_NE(error.find("not text in NO-SUCH-ENCODING"), std::string::npos) << error;
}

// The kana of a Wabun recording, read back from its sound by the published
// table: words parted by spaces.
std::string HeardKana(const std::string& path, uint32_t speed) {
  std::map<std::string, std::string> kana;
  for (const auto& [sign, published] : kPublished) kana[Dots(published)] = sign;
  std::istringstream elements(envelope_decoder::Elements(envelope_decoder::ReadAudio(path), speed));
  std::string heard, pattern;
  while (elements >> pattern) heard += pattern == "|" ? " " : kana.count(pattern) ? kana[pattern] : "#";
  return heard;
}

// A kana text exported in Wabun and read back from its sound.
TEST(Wabun, ExportDecodesBackToTheKana) {
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path().string());
  const std::string text = dir.Write("kana.txt", "こんにちは　がっこう");
  std::string out, err;
  ASSERT_EQ(RunTool({"--export", dir.File("kana.flac"), "--wabun", "--speed", "20", text}, out, err), 0)
      << err;
  EXPECT_EQ(HeardKana(dir.File("kana.flac"), 20), "コンニチハ カ゛ツコウ");
}

// Every sign of the table's kana and marks is taught once, in a lesson of
// its own.
TEST(Wabun, LessonsTeachEachKanaAndMarkOnce) {
  std::u32string taught(kWabunLessonOrder), expected = std::u32string(kWabunKana) + U"゛゜ー、";
  std::sort(taught.begin(), taught.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(taught, expected);
  for (const char32_t sign : kWabunLessonOrder) EXPECT_NE(WabunSignByte(std::u32string_view(&sign, 1)), 0);
}

// Lesson groups hold only the lesson's kana, five to a group; the seed
// repeats them, and the recording reads back as the printed key.
TEST(Wabun, LessonGroupsSoundAsPrinted) {
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.Path().string());
  const auto lesson = [&](const std::string& seed) {
    std::string out, err;
    EXPECT_EQ(RunTool({"--export", dir.File("groups.flac"), "--wabun", "--koch", "6", "--seed", seed,
                       "--count", "48", "--speed", "20"},
                      out, err),
              0)
        << err;
    return out;
  };
  const std::string printed = lesson("9");
  const std::string allowed = Utf8(kWabunLessonOrder.substr(0, 6)) + " \n";
  for (const char32_t point : CodePointsOf(printed, false))
    EXPECT_NE(allowed.find(Utf8(std::u32string(1, point))), std::string::npos) << printed;
  const auto words = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string word; in >> word;) all.push_back(word);
    return all;
  };
  EXPECT_EQ(words(HeardKana(dir.File("groups.flac"), 20)), words(printed));
  EXPECT_EQ(words(printed).size(), 8u);
  EXPECT_EQ(lesson("9"), printed);
  EXPECT_NE(lesson("10"), printed);
}

}  // namespace
