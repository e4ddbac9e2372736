// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/cli_alphabet.h"

#include <gtest/gtest.h>

#include <string>

#include "sound/keying_table.h"

namespace {

// The elements text keys, written as a listener hears them: each character's
// pattern, a space between characters, " | " for a word gap; the letter-gap
// switches as themselves.
std::string Keyed(const std::string& text) {
  std::string keyed;
  for (char ch : text) {
    // A gap adds only " |", because the next character brings its own leading space: "E E" builds
    // " . | ." and comes out as ". | .".
    if (ch == ' ' || ch == '\r') {
      keyed += " |";
    } else {
      keyed += ' ';
      if (ch == '<' || ch == '>') {
        keyed += ch;
      } else {
        // A character without a pattern shows as "?", so one that slips through the reader fails
        // the comparison instead of vanishing from it.
        keyed += MorsePattern(ch).empty() ? std::string("?") : std::string(MorsePattern(ch));
      }
    }
  }
  // Drops the space put before the first character; substr(1) on an empty string would throw,
  // hence the check.
  return keyed.empty() ? keyed : keyed.substr(1);
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::string keyed;    // Keyed() of the text read
  std::string written;  // the text as an answer key shows it
  // Zero in each count by default, so a case that gives no counts also asserts that nothing was
  // skipped.
  SkippedCharacters skipped = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadCliTextTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCliTextTest, KeysWhatCanBeSentAndCountsTheRest) {
  const ReadCase& c = GetParam();
  // false says that the bytes are a whole file, so an incomplete character at the end counts as
  // bytes that are not UTF-8.
  const CliText read = ReadCliText(c.bytes, false);
  // The text is checked by its sound and, below, by its written form: a prosign is a single code
  // in it, and "{SK}" must both key as "...-.-" and be shown with its braces.
  EXPECT_EQ(Keyed(read.text), c.keyed);
  EXPECT_EQ(WrittenText(read.text), c.written);
  // Each kind is compared by itself, since a character counted under the wrong kind would leave
  // the total unchanged.
  EXPECT_EQ(read.skipped.controls, c.skipped.controls);
  EXPECT_EQ(read.skipped.symbols, c.skipped.symbols);
  EXPECT_EQ(read.skipped.braces, c.skipped.braces);
  EXPECT_EQ(read.skipped.others, c.skipped.others);
  EXPECT_EQ(read.skipped.bytes, c.skipped.bytes);
}

// SkippedCharacters in the order controls, symbols, braces, others, bytes.
INSTANTIATE_TEST_SUITE_P(
    Alphabet, ReadCliTextTest,
    ::testing::Values(
        ReadCase{"portable_call", "JA1ABC/P", ".--- .- .---- .- -... -.-. -..-. .--.", "JA1ABC/P"},
        ReadCase{"itu_punctuation", "/=+-():\"@;!&",
                 "-..-. -...- .-.-. -....- -.--. -.--.- ---... .-..-. .--.-. -.-.-. -.-.-- .-...",
                 "/=+-():\"@;!&"},
        ReadCase{"prosigns", "{AR} {SK} {BT} {KN} {AS} {SOS} {HH}",
                 ".-.-. | ...-.- | -...- | -.--. | .-... | ...---... | ........",
                 "{AR} {SK} {BT} {KN} {AS} {SOS} {HH}"},
        ReadCase{"prosign_in_small_letters", "{sk}", "...-.-", "{SK}"},
        ReadCase{"prosign_then_a_character", "{AR}K", ".-.-. -.-", "{AR}K"},
        // A line end after a prosign is a word gap as after any character.
        ReadCase{"prosign_then_a_lone_lf", "{SK}\nCQ", "...-.- | -.-. --.-", "{SK}\rCQ"},
        ReadCase{"prosign_then_cr_lf", "{SK}\r\nCQ", "...-.- | -.-. --.-", "{SK}\rCQ"},
        ReadCase{"angle_brackets_keep_their_meaning", "<SK> CQ", "< ... -.- > | -.-. --.-", "<SK> CQ"},
        ReadCase{"tab_is_a_word_gap", "CQ\tDE", "-.-. --.- | -.. .", "CQ DE"},
        // Braces that enclose no prosign are skipped; what is between them is
        // read as usual.
        ReadCase{"unclosed_brace", "{AR", ".- .-.", "AR", {0, 0, 1, 0, 0}},
        ReadCase{"empty_braces", "E{}E", ". .", "EE", {0, 0, 2, 0, 0}},
        ReadCase{"space_in_braces", "{A B}", ".- | -...", "A B", {0, 0, 2, 0, 0}},
        ReadCase{"punctuation_in_braces", "{A/}", ".- -..-.", "A/", {0, 0, 2, 0, 0}},
        ReadCase{"lone_closing_brace", "K}", "-.-", "K", {0, 0, 1, 0, 0}},
        ReadCase{"nested_braces", "{{AR}}", ".-.-.", "{AR}", {0, 0, 2, 0, 0}},
        // SOS three times would sound 77 units: too long for one character.
        ReadCase{"group_too_long", "{SOSSOS}", "... --- ... ... --- ...", "SOSSOS", {0, 0, 2, 0, 0}},
        // Full-width forms as an input method types them, U+3000 between.
        ReadCase{"full_width_call", "ＣＱ　ＤＥ　ＪＡ１ＡＢＣ",
                 "-.-. --.- | -.. . | .--- .- .---- .- -... -.-.", "CQ DE JA1ABC"},
        ReadCase{"full_width_punctuation_and_braces", "／！｛ＡＲ｝ｋ", "-..-. -.-.-- .-.-. -.-", "/!{AR}k"},
        ReadCase{"full_width_symbol_is_a_symbol", "Ｅ＃", ".", "E", {0, 1, 0, 0, 0}},
        // U+FF00 and U+FF5F lie just outside the full-width forms.
        ReadCase{"beside_the_full_width_forms",
                 "\xEF\xBC\x80\xEF\xBD\x9F"
                 "E",
                 ".",
                 "E",
                 {0, 0, 0, 2, 0}},
        ReadCase{"byte_order_mark_passed_over",
                 "\xEF\xBB\xBF"
                 "E",
                 ".", "E"},
        ReadCase{"kana_and_accents", "Eカナü", ".", "E", {0, 0, 0, 3, 0}},
        ReadCase{"latin1_is_not_utf8", "caf\xE9", "-.-. .- ..-.", "caf", {0, 0, 0, 0, 1}},
        ReadCase{"overlong_and_surrogate", "\xC0\xAF\xED\xA0\x80", "", "", {0, 0, 0, 0, 5}},
        ReadCase{"symbols_and_controls", "E#$%*[\\]^_`|~\x01\x1B\x7F", ".", "E", {3, 12, 0, 0, 0}},
        ReadCase{"nul_is_a_control", std::string("E\0E", 3), ". .", "EE", {1, 0, 0, 0, 0}}));

TEST(ReadCliText, AFileCutInsideACharacterLosesNoByteToTheCut) {
  const std::string cut = "AB\xE3\x81";  // the first two bytes of "あ"
  // E3 opens a three-byte sequence and only two bytes are there. With true the end is a cut, not
  // an error, so the two are left out of both the text and the counts.
  EXPECT_EQ(ReadCliText(cut, true).skipped.Total(), 0u);
  EXPECT_EQ(ReadCliText(cut, true).text, "AB");
  EXPECT_EQ(ReadCliText(cut, false).skipped.bytes, 2u) << "a whole file ends there: the bytes are wrong";
}

TEST(ReadCliText, CountsEveryCharacterReadOnce) {
  // CR LF is one line end; the byte order mark is no character.
  const CliText read = ReadCliText(
      "\xEF\xBB\xBF"
      "AB\r\nカ#",
      false);
  // A, B, the line end, カ and # make five; the last two of them cannot be sent.
  EXPECT_EQ(read.characters, 5u);
  EXPECT_EQ(read.skipped.Total(), 2u);
}

TEST(ProsignCode, SameLettersSameByteAndOnlyWhatFitsOneCharacter) {
  const char ar = ProsignCode("AR");
  // The checks below read the pattern and letters back from this code, so they mean nothing if it
  // is 0, the answer for a refused group.
  ASSERT_NE(ar, 0);
  // Prosign codes lie above ASCII, so they cannot be mistaken for a plain character in the text.
  // The cast is needed because char may be signed, which would make such a code negative.
  EXPECT_GE(static_cast<unsigned char>(ar), 0x80);
  EXPECT_EQ(ProsignCode("ar"), ar);
  // The order of the letters counts: RA would key ".-..-", not ".-.-.".
  EXPECT_NE(ProsignCode("RA"), ar);
  EXPECT_EQ(MorsePattern(ar), ".-.-.");
  EXPECT_EQ(ProsignLetters(ar), "AR");
  // Six dots, three dashes of 3 units and the eight gaps between them: 6 + 9 + 8 = 23.
  EXPECT_EQ(ProsignCode("SOS") != 0, true) << "23 units";
  // Refused are no letters at all, a space, punctuation, and groups that run too long: "00" is ten
  // dashes and nine gaps, 30 + 9 = 39 units.
  for (const char* refused : {"", "A R", "A/", "SOSSOS", "00"}) {
    EXPECT_EQ(ProsignCode(refused), 0) << refused;
  }
  // Seven dashes and six gaps: 21 + 6 = 27. Lengths are odd whatever the elements, so the next
  // possible one is the 29 below, where E adds a gap and a dot.
  EXPECT_NE(ProsignCode("TTTTTTT"), 0) << "27 units: the longest that fits";
  EXPECT_EQ(ProsignCode("TTTTTTTE"), 0) << "29 units";
}

struct RefusalCase {
  const char* name;
  std::string bytes;
  // Only a fragment of the reason, so the rest of its wording can change without breaking the
  // test.
  std::string reasonHas;  // empty: the bytes are text
};

TEST(NotTextReason, RefusesBinariesAndMostlyUnsendableFiles) {
  // Cases with a NUL inside the text give their length, as a plain literal would end at it. The
  // UTF-16 case holds NULs too but must be named UTF-16, so the more telling reason wins. For
  // unsendable characters the space counts as one read: 4 of 7 is refused, 2 of 5 passes.
  const RefusalCase cases[] = {
      {"plain text", "CQ DE JA1ABC K\n", ""},
      {"NUL byte", std::string("CQ\0DE", 5), "NUL"},
      {"UTF-16", std::string("C\0Q\0", 4), "UTF-16"},
      {"ZIP (.docx)", "PK\x03\x04\x14\x00", "ZIP"},
      {"PDF", "%PDF-1.7\nCQ CQ CQ CQ CQ CQ", "PDF"},
      {"PDF signature later on", "CQ %PDF-1.7", ""},
      {"more than half unsendable", "カナカナ AB", "4 characters that cannot be sent among its 7"},
      {"half unsendable", "カナ AB", ""},
      {"empty", "", ""},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reason = NotTextReason(c.bytes, ReadCliText(c.bytes, false));
    // Text needs a comparison of its own: an empty fragment is found in any string, so the search
    // below would pass even if a reason came back.
    if (c.reasonHas.empty()) {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
    }
  }
}

TEST(SkippedSummary, NamesEachKindFoundOnce) {
  EXPECT_EQ(SkippedSummary({}), "");
  // A count of one takes the singular, both for the total and for the kind.
  EXPECT_EQ(SkippedSummary({0, 1, 0, 0, 0}), "1 character that cannot be sent: 1 symbol");
  // The counts are given as controls, symbols, braces, others, bytes, but the summary lists the
  // largest first: 9, 3, 2, then the two ones in field order. They add up to 16.
  EXPECT_EQ(SkippedSummary({2, 3, 1, 9, 1}),
            "16 characters that cannot be sent: 9 non-ASCII, 3 symbols, 2 control characters, 1 brace, "
            "1 byte not UTF-8");
}

TEST(HasKeyedCharacter, GapsAndSwitchesAloneKeyNothing) {
  EXPECT_FALSE(HasKeyedCharacter(""));
  // Spaces, line ends and the letter-gap switches change only the timing, so a text made of them
  // alone has nothing to sound.
  EXPECT_FALSE(HasKeyedCharacter(" \r<> "));
  EXPECT_TRUE(HasKeyedCharacter(" /"));
  // A prosign is one byte in the text, and its code above ASCII has to count as keyed too.
  EXPECT_TRUE(HasKeyedCharacter(std::string(1, ProsignCode("KN"))));
}

}  // namespace
