// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/pellaton_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files/binary_file.h"
#include "support/temp_dir.h"

namespace {

std::unique_ptr<CPellatonDoc> DocWithText(const std::string& text, uint32_t played) {
  auto doc = std::make_unique<CPellatonDoc>();
  for (char ch : text) EXPECT_EQ(doc->AppendChar(ch), 1) << static_cast<int>(ch);
  for (uint32_t i = 0; i < played; ++i) doc->NextChar();
  return doc;
}

void Load(CPellatonDoc& doc, const std::string& path) {
  BinaryFile file;
  ASSERT_TRUE(file.OpenRead(path));
  LoadArchive archive(file);
  doc.Serialize(archive);
}

TEST(PellatonDoc, AcceptsExactlyThePracticeCharacters) {
  std::string accepted;
  for (int byte = 0; byte < 256; ++byte) {
    if (CPellatonDoc::IsPracticeChar(static_cast<char>(byte))) accepted += static_cast<char>(byte);
  }
  EXPECT_EQ(accepted, std::string("\r ',.0123456789<>?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
}

TEST(PellatonDoc, AppendCharStoresAsGivenAndRefusesTheRest) {
  auto doc = std::make_unique<CPellatonDoc>();
  EXPECT_EQ(doc->AppendChar('e'), 1);
  EXPECT_EQ(doc->AppendChar('\r'), 1);
  for (char refused : {'\n', '-', '\t', '\0', static_cast<char>(0x80), static_cast<char>(0xFF)}) {
    EXPECT_EQ(doc->AppendChar(refused), 0) << static_cast<int>(refused);
  }
  EXPECT_EQ(doc->Text(), "e\r");
}

TEST(PellatonDoc, TextHoldsAtMost65536Characters) {
  auto doc = std::make_unique<CPellatonDoc>();
  std::string block(CPellatonDoc::kMaxTextLength - 1, 'A');
  EXPECT_EQ(doc->AppendText(block.data(), static_cast<uint32_t>(block.size())), 65535);
  EXPECT_EQ(doc->AppendChar('B'), 1) << "the 65,536th character still fits";
  EXPECT_EQ(doc->AppendChar('C'), 0);
  EXPECT_EQ(doc->AppendText("DEF", 3), 0) << "a full text takes nothing";
  EXPECT_EQ(doc->TextLength(), 65536u);
  EXPECT_EQ(doc->Text().back(), 'B');
}

TEST(PellatonDoc, NextCharHandsOutInOrderThenZero) {
  auto doc = DocWithText("AB", 0);
  EXPECT_EQ(doc->NextChar(), 'A');
  EXPECT_EQ(doc->NextChar(), 'B');
  EXPECT_EQ(doc->NextChar(), 0);
  EXPECT_EQ(doc->NextChar(), 0);
  EXPECT_EQ(doc->PlayPosition(), 2u);
  EXPECT_EQ(std::make_unique<CPellatonDoc>()->NextChar(), 0);
}

struct SentLineCase {
  const char* name;
  std::string text;
  uint32_t played;
  uint32_t count;
  uint32_t start;
  std::string line;
  int consumed;
};

void PrintTo(const SentLineCase& c, std::ostream* os) {
  *os << c.name;
}

class GetSentLineTest : public ::testing::TestWithParam<SentLineCase> {};

TEST_P(GetSentLineTest, CopiesOneLineOfThePlayedPart) {
  const SentLineCase& c = GetParam();
  auto doc = DocWithText(c.text, c.played);
  std::vector<char> buffer(c.count + 1, 'x');
  EXPECT_EQ(doc->GetSentLine(buffer.data(), c.count, c.start), c.consumed);
  EXPECT_EQ(std::string(buffer.data()), c.line);
}

INSTANTIATE_TEST_SUITE_P(PellatonDoc, GetSentLineTest,
                         ::testing::Values(SentLineCase{"first_line", "AB\rCD", 5, 10, 0, "AB", 3},
                                           SentLineCase{"second_line", "AB\rCD", 5, 10, 3, "CD", 2},
                                           SentLineCase{"nothing_left", "AB\rCD", 5, 10, 5, "", 0},
                                           SentLineCase{"only_played_part", "ABCDEFG", 3, 10, 0, "ABC", 3},
                                           SentLineCase{"full_line", "AB\rC", 4, 2, 0, "AB", 2},
                                           SentLineCase{"return_after_full_line", "AB\rC", 4, 2, 2, "", 1},
                                           SentLineCase{"after_return", "AB\rC", 4, 2, 3, "C", 1},
                                           SentLineCase{"end", "AB\rC", 4, 2, 4, "", 0},
                                           SentLineCase{"count_zero", "ABC", 3, 0, 0, "", 0},
                                           SentLineCase{"start_beyond_play_position", "ABC", 2, 10, 7, "", 0},
                                           SentLineCase{"unplayed_return_not_consumed", "A\r", 1, 10, 0, "A",
                                                        1},
                                           SentLineCase{"lone_return", "\r", 1, 10, 0, "", 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PellatonDoc, ClearTextKeepsTheLoadedBytes) {
  TempDir dir;
  auto doc = DocWithText("ABC", 2);
  Load(*doc, dir.Write("lesson.txt", "QRV"));
  doc->ClearText();
  EXPECT_EQ(doc->TextLength(), 0u);
  EXPECT_EQ(doc->PlayPosition(), 0u);
  EXPECT_EQ(doc->RawByteCount(), 3u);
  doc->ConvertLoadedFile();
  EXPECT_EQ(doc->Text(), "QRV");
}

TEST(PellatonDoc, LoadedFilesPassTheByteFilter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // what ConvertLoadedFile appends
  };
  const Case cases[] = {
      {"CR LF lines end in a single carriage return", "CQ DE\r\nJA1\r\n", "CQ DE\rJA1\r"},
      {"LF lines, as Linux writes them, end in one too", "TEST\nCQ\n", "TEST\rCQ\r"},
      {"a file that starts with a line end", "\nCQ", "\rCQ"},
      {"CR lines stay as they are", "TEST\rCQ\r", "TEST\rCQ\r"},
      {"LF CR is two line ends, as each is one", "TEST\n\rCQ", "TEST\r\rCQ"},
      {"blank lines are line ends each", "A\n\nB\r\n\r\nC", "A\r\rB\r\rC"},
      // "テスト ABC" in Shift-JIS: 83 65 83 58 83 67, then the ASCII part.
      // Second bytes 0x65 ('e'), 0x58 ('X') and 0x67 ('g') pass the filter.
      {"two-byte characters contribute their accepted bytes", "\x83\x65\x83\x58\x83\x67 ABC", "eXg ABC"},
      {"empty file", "", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    auto doc = std::make_unique<CPellatonDoc>();
    Load(*doc, dir.Write("fixture.txt", c.bytes));
    EXPECT_EQ(doc->RawByteCount(), c.bytes.size()) << c.name;
    doc->ConvertLoadedFile();
    EXPECT_EQ(doc->Text(), c.text) << c.name;
  }
}

TEST(PellatonDoc, LongFilesAreCutAtTheRawBufferAndThenAtTheText) {
  TempDir dir;
  auto doc = std::make_unique<CPellatonDoc>();
  Load(*doc, dir.Write("long.txt", std::string(200000, 'K')));
  EXPECT_EQ(doc->RawByteCount(), CPellatonDoc::kRawBufferSize);
  doc->AppendChar(' ');
  EXPECT_EQ(doc->ConvertLoadedFile(), 65535);
  EXPECT_EQ(doc->TextLength(), 65536u);
}

TEST(PellatonDoc, MixedFileKeepsOnlyAcceptedBytes) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "AB-";  // 200 accepted of 300
  auto doc = std::make_unique<CPellatonDoc>();
  Load(*doc, dir.Write("mixed.txt", bytes));
  doc->AppendChar(' ');
  doc->ConvertLoadedFile();
  EXPECT_EQ(doc->TextLength(), 201u);
}

TEST(PellatonDoc, NewDocumentKeepsEverything) {
  auto doc = DocWithText("ABC", 1);
  EXPECT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(doc->Text(), "ABC");
  EXPECT_EQ(doc->PlayPosition(), 1u);
}

TEST(PellatonDoc, SetTitleTellsTheObserver) {
  auto doc = std::make_unique<CPellatonDoc>();
  int calls = 0;
  doc->SetTitleObserver([&] { ++calls; });
  doc->SetTitle("lesson");
  EXPECT_EQ(doc->GetTitle(), "lesson");
  EXPECT_EQ(calls, 1);
}

}  // namespace
