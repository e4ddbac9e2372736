// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/copy_score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

CopyScore Score(const std::string& sent, const std::string& copied) {
  return ScoreCopy(ToCopySymbols(sent), ToCopySymbols(copied));
}

TEST(CopyText, FoldsCaseWhiteSpaceAndProsigns) {
  EXPECT_EQ(ToCopySymbols("  kmr\t\n u{ar}<x>  "), ToCopySymbols("KMR U{AR}X"));
  const CopySymbols symbols = ToCopySymbols("a {sk} é{#}");
  ASSERT_EQ(symbols.size(), 8u);
  EXPECT_EQ(SymbolName(symbols[2]), "{SK}");
  EXPECT_EQ(SymbolName(symbols[3]), "space");
  EXPECT_EQ(SymbolName(symbols[4]), "(other)") << "a two-byte UTF-8 letter is one symbol";
  EXPECT_EQ(SymbolName(symbols[5]), "{") << "a brace group of no prosign is its characters";
  EXPECT_TRUE(ToCopySymbols(" \r\n\t").empty());
  // A brace whose close is further than the longest group an export keys
  // as one character opens none: its letters are read one by one.
  EXPECT_EQ(ToCopySymbols("{" + std::string(40, 'E') + "}").size(), 42u);
  const CopySymbols open = ToCopySymbols("{ar {sk}");
  ASSERT_EQ(open.size(), 5u);
  EXPECT_EQ(SymbolName(open[0]), "{");
  EXPECT_EQ(SymbolName(open[4]), "{SK}") << "an open brace leaves the next prosign whole";
}

// A copy typed with a Japanese input method reads as the export read its
// key: full-width letters and the ideographic space as ASCII, kana as their
// Wabun signs, a voiced kana as the kana and the voiced mark it sounds as.
TEST(CopyText, ReadsWhatAnInputMethodTypes) {
  EXPECT_EQ(ToCopySymbols("ＣＱ　ｄｅ"), ToCopySymbols("CQ DE"));
  const CopySymbols kana = ToCopySymbols("がっこう");
  EXPECT_EQ(kana, ToCopySymbols("カ゛ツコウ"));
  ASSERT_EQ(kana.size(), 5u);
  EXPECT_EQ(SymbolName(kana[0]), "カ");
  EXPECT_EQ(SymbolName(kana[1]), "゛");
  EXPECT_EQ(Score("カ゛ツコウ", "カツコウ").Accuracy(), 0.8) << "a missed voiced mark is one sign missed";
}

// What each copy of the same lesson costs. The accuracy is worked out by
// hand: 1 - character errors / characters sent (15 here, the two gaps not
// counted); a gap copied wrong is in the edit distance alone.
struct AlignmentCase {
  const char* name;
  const char* copied;
  uint32_t distance;
  uint32_t characterErrors;
  double accuracy;
  uint32_t rightOfK;  // of the three K sent
};

class CopyScoreTable : public testing::TestWithParam<AlignmentCase> {};

constexpr const char* kLesson = "KMRKS EEKSN MKRUE";

TEST_P(CopyScoreTable, CountsOnlyWhatDiffers) {
  const AlignmentCase& row = GetParam();
  const CopyScore score = Score(kLesson, row.copied);
  EXPECT_EQ(score.sentSymbols, 17u);
  EXPECT_EQ(score.sentCharacters, 15u);
  EXPECT_EQ(score.distance, row.distance);
  EXPECT_EQ(score.substitutions + score.misses + score.extras, row.characterErrors);
  EXPECT_NEAR(score.Accuracy(), row.accuracy, 1e-9);
  EXPECT_EQ(score.GapErrors(), row.distance - row.characterErrors);
  EXPECT_EQ(score.characters.at('K').right, row.rightOfK);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CopyScoreTable,
    testing::Values(AlignmentCase{"Exact", "KMRKS EEKSN MKRUE", 0, 0, 1.0, 4},
                    AlignmentCase{"SmallLettersAndSpaces", "  kmrks\n\neeksn  mkrue\n", 0, 0, 1.0, 4},
                    AlignmentCase{"OneSubstitution", "KMRKS EEKSN MRRUE", 1, 1, 14.0 / 15, 3},
                    AlignmentCase{"OneDropped", "KMRKS EEKN MKRUE", 1, 1, 14.0 / 15, 4},
                    // Only the dropped group and one gap count: the last
                    // group still lines up.
                    AlignmentCase{"GroupDroppedInTheMiddle", "KMRKS MKRUE", 6, 5, 10.0 / 15, 3},
                    AlignmentCase{"ExtraTextAtTheEnd", "KMRKS EEKSN MKRUE KKK", 4, 3, 12.0 / 15, 4},
                    AlignmentCase{"RunTogether", "KMRKSEEKSN MKRUE", 1, 0, 1.0, 4},
                    AlignmentCase{"Empty", "", 17, 15, 0.0, 0},
                    // Far more copied than sent: the accuracy stops at 0.
                    AlignmentCase{"MuchLonger", "AAAAA AAAAA AAAAA AAAAA AAAAA AAAAA", 33, 30, 0.0, 0}),
    [](const testing::TestParamInfo<AlignmentCase>& row) { return row.param.name; });

TEST(CopyScore, TalliesWhatEachCharacterWasTakenFor) {
  // E twice as T, once missed; S once as H.
  const CopyScore score = Score("EEEEE SSSSS", "TETE SHSSS");
  const CharacterTally& e = score.characters.at('E');
  EXPECT_EQ(e.sent, 5u);
  EXPECT_EQ(e.right, 2u);
  EXPECT_EQ(e.missed, 1u);
  EXPECT_EQ(e.takenFor.at('T'), 2u);
  EXPECT_EQ(score.characters.at('S').takenFor.at('H'), 1u);
  ASSERT_EQ(score.confusions.size(), 2u);
  EXPECT_EQ(score.confusions[0].sent, 'E');
  EXPECT_EQ(score.confusions[0].copied, 'T');
  EXPECT_EQ(score.confusions[0].count, 2u);
  EXPECT_NEAR(*score.CharacterAccuracy('S'), 0.8, 1e-9);
  EXPECT_FALSE(score.CharacterAccuracy('Q'));
  EXPECT_NEAR(score.CharacterErrorRate(), 4.0 / 10, 1e-9);
}

TEST(CopyScore, CopyOfAnotherLessonScoresLow) {
  std::mt19937 random(7);
  std::string sent, copied;
  for (int i = 0; i < 2000; ++i) {
    sent += i % 6 == 5 ? ' ' : "KMRSU"[random() % 5];
    copied += i % 6 == 5 ? ' ' : "AEPTN"[random() % 5];
  }
  const CopyScore score = Score(sent, copied);
  EXPECT_LT(score.Accuracy(), 0.25);
  EXPECT_EQ(score.characters.at('K').right, 0u);
}

// The table and its traceback, written plainly, as the reference.
uint32_t PlainDistance(const CopySymbols& a, const CopySymbols& b) {
  std::vector<uint32_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<uint32_t>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    uint32_t diagonal = row[0];
    row[0] = static_cast<uint32_t>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const uint32_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diagonal = above;
    }
  }
  return row.back();
}

// The steps must spell out both texts and cost what they claim.
void ExpectStepsSpellBoth(const CopyAlignment& alignment, const CopySymbols& a, const CopySymbols& b) {
  size_t i = 0, j = 0;
  uint32_t cost = 0;
  for (const EditStep step : alignment.steps) {
    if (step == EditStep::kMatch) {
      ASSERT_EQ(a.at(i), b.at(j));
    } else if (step == EditStep::kSubstitute) {
      ASSERT_NE(a.at(i), b.at(j));
    }
    if (step != EditStep::kExtra) ++i;
    if (step != EditStep::kMiss) ++j;
    if (step != EditStep::kMatch) ++cost;
  }
  EXPECT_EQ(i, a.size());
  EXPECT_EQ(j, b.size());
  EXPECT_EQ(cost, alignment.distance);
}

// Copies with errors at every rate, lengths across the 64-bit blocks and
// large enough to be halved.
TEST(CopyAlignment, MatchesThePlainTableAtAnyLength) {
  std::mt19937 random(2026);
  for (const size_t length : {1u, 63u, 64u, 65u, 130u, 700u, 1500u}) {
    for (const double errorRate : {0.0, 0.05, 0.3, 1.0}) {
      CopySymbols sent(length), copied;
      for (CopySymbol& symbol : sent) symbol = static_cast<CopySymbol>('A' + random() % 6);
      for (const CopySymbol symbol : sent) {
        if (std::uniform_real_distribution<>(0, 1)(random) >= errorRate) {
          copied.push_back(symbol);
          continue;
        }
        const auto kind = random() % 3;  // substitute, drop, insert
        if (kind == 0) copied.push_back(static_cast<CopySymbol>('A' + random() % 6));
        if (kind == 2) copied.insert(copied.end(), {symbol, static_cast<CopySymbol>('A' + random() % 6)});
      }
      SCOPED_TRACE(testing::Message() << "length " << length << ", error rate " << errorRate);
      const uint32_t expected = PlainDistance(sent, copied);
      EXPECT_EQ(EditDistance(sent, copied), expected);
      const CopyAlignment alignment = AlignCopy(sent, copied);
      EXPECT_EQ(alignment.distance, expected);
      ExpectStepsSpellBoth(alignment, sent, copied);
    }
  }
  EXPECT_EQ(EditDistance(ToCopySymbols("ABC"), {}), 3u);
  EXPECT_EQ(EditDistance({}, ToCopySymbols("AB")), 2u);
  EXPECT_EQ(AlignCopy({}, ToCopySymbols("ABC")).distance, 3u);
  EXPECT_EQ(AlignCopy(ToCopySymbols("ABC"), {}).distance, 3u);
}

// A copy of key over the first `alphabet` capitals with each symbol wrong
// at rate: substituted, dropped, or followed by an extra one.
CopySymbols CopyWithErrors(const CopySymbols& key, double rate, uint32_t alphabet, std::mt19937& random) {
  auto any = [&] { return static_cast<CopySymbol>('A' + random() % alphabet); };
  CopySymbols copy;
  for (const CopySymbol symbol : key) {
    if (std::uniform_real_distribution<>(0, 1)(random) >= rate) {
      copy.push_back(symbol);
      continue;
    }
    const auto kind = random() % 3;
    if (kind == 0) copy.push_back(any());
    if (kind == 2) copy.insert(copy.end(), {symbol, any()});
  }
  return copy;
}

// Every way a piece is aligned, each taken alone on short texts: the plain
// table, kept bit-parallel columns, and halving within the band down to
// single columns; and the defaults, which mix them.
const AlignmentLimits kEveryWay[] = {{}, {UINT64_MAX, 0}, {0, UINT64_MAX}, {0, 0}, {64, 16}};

TEST(CopyAlignment, RandomCopiesCostWhatThePlainTableSays) {
  std::mt19937 random(38);
  for (const uint32_t alphabet : {2u, 30u}) {
    for (const double errorRate : {0.0, 0.01, 0.05, 0.15, 0.3, 0.6}) {
      for (int pair = 0; pair < 6; ++pair) {
        CopySymbols key(random() % 2001);
        for (CopySymbol& symbol : key) symbol = static_cast<CopySymbol>('A' + random() % alphabet);
        const CopySymbols copy = CopyWithErrors(key, errorRate, alphabet, random);
        SCOPED_TRACE(testing::Message() << "alphabet " << alphabet << ", error rate " << errorRate
                                        << ", lengths " << key.size() << " and " << copy.size());
        const uint32_t expected = PlainDistance(key, copy);
        ASSERT_EQ(EditDistance(key, copy), expected);
        for (const AlignmentLimits& limits : kEveryWay) {
          const CopyAlignment alignment = AlignCopy(key, copy, limits);
          ASSERT_EQ(alignment.distance, expected)
              << "limits " << limits.plainTableCells << ", " << limits.keptBlocks;
          ExpectStepsSpellBoth(alignment, key, copy);
        }
      }
    }
  }
}

// Runs of misses or extras longer than a block, where the band must reach
// down a column or across a row further than one block a column; texts
// with nothing in common; one text empty.
TEST(CopyAlignment, LongRunsAndNothingInCommon) {
  std::mt19937 random(5);
  CopySymbols key(3000);
  for (CopySymbol& symbol : key) symbol = static_cast<CopySymbol>('A' + random() % 26);
  CopySymbols withExtras = key;
  withExtras.insert(withExtras.begin() + 1500, 300, 'Z');
  CopySymbols withMisses = key;
  withMisses.erase(withMisses.begin() + 1000, withMisses.begin() + 1400);
  const CopySymbols other(2500, '0');
  const CopySymbols cases[][2] = {{key, withExtras}, {withExtras, key}, {key, withMisses}, {withMisses, key},
                                  {key, other},      {other, key},      {key, {}},         {{}, key}};
  for (const auto& [a, b] : cases) {
    const uint32_t expected = PlainDistance(a, b);
    for (const AlignmentLimits& limits : kEveryWay) {
      SCOPED_TRACE(testing::Message() << "lengths " << a.size() << " and " << b.size() << ", limits "
                                      << limits.plainTableCells << ", " << limits.keptBlocks);
      const CopyAlignment alignment = AlignCopy(a, b, limits);
      ASSERT_EQ(alignment.distance, expected);
      ExpectStepsSpellBoth(alignment, a, b);
    }
  }
}

// Whichever way a piece is aligned, a substitution is taken where a miss
// and an extra would cost the same in all: the table's cases again.
TEST(CopyAlignment, PrefersASubstitutionEveryWay) {
  const CopySymbols sent = ToCopySymbols(kLesson);
  for (const char* copied :
       {"KMRKS EEKSN MRRUE", "KMRKS EEKN MKRUE", "KMRKS MKRUE", "KMRKSEEKSN MKRUE", "TMRKS EEKSN MKRUT"}) {
    const CopySymbols copy = ToCopySymbols(copied);
    const CopyAlignment reference = AlignCopy(sent, copy, {UINT64_MAX, 0});
    for (const AlignmentLimits& limits : kEveryWay) {
      EXPECT_EQ(AlignCopy(sent, copy, limits).steps, reference.steps) << copied;
    }
  }
  const CopyAlignment oneWrong = AlignCopy(ToCopySymbols("ABCDE"), ToCopySymbols("ABXDE"), {0, 0});
  EXPECT_EQ(oneWrong.steps[2], EditStep::kSubstitute);
}

}  // namespace
