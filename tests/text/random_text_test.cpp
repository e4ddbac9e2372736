// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/random_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

namespace {

const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kDigits = "0123456789";

struct Classes {
  const char* name;
  int alphabet, numbers, spaces;  // as handed to the generator
  bool letters, digits;           // what it must then produce
  double spaceShare;              // of a long run
};

void PrintTo(const Classes& c, std::ostream* os) {
  *os << c.name;
}

// Every combination of the three flags; alphabet and numbers both off means
// letters.
constexpr Classes kAllClasses[] = {
    {"none", 0, 0, 0, true, false, 0.0},
    {"none_spaces", 0, 0, 1, true, false, 3.0 / 32},
    {"alphabet", 1, 0, 0, true, false, 0.0},
    {"alphabet_spaces", 1, 0, 1, true, false, 3.0 / 32},
    {"numbers", 0, 1, 0, false, true, 0.0},
    {"numbers_spaces", 0, 1, 1, false, true, 1.0 / 12},
    {"both", 1, 1, 0, true, true, 0.0},
    {"both_spaces", 1, 1, 1, true, true, 5.0 / 46},
    {"other_nonzero", -1, 2, 7, true, true, 5.0 / 46},
};

std::string Draw(CRandomText& generator, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += generator.NextRandomChar();
  return text;
}

// An independent model of one draw: the symbols of the chosen classes in
// order, padded with spaces up to the widened range.
char ModelDraw(const Classes& c, char last) {
  std::string slots = (c.letters ? kLetters : "") + (c.digits ? kDigits : "");
  if (c.spaces != 0 && last != ' ') slots.resize(slots.size() * 8 / 7, ' ');
  return slots[static_cast<size_t>(std::rand()) % slots.size()];
}

class RandomTextClasses : public ::testing::TestWithParam<Classes> {};

TEST_P(RandomTextClasses, ConstructorAndConfigureKeepAClassAndReportFlags) {
  const Classes& c = GetParam();
  CRandomText built(c.alphabet, c.numbers, c.spaces);
  CRandomText configured(1, 1, 1);
  configured.Configure(c.alphabet, c.numbers, c.spaces);
  for (CRandomText* generator : {&built, &configured}) {
    int alphabet = -1, numbers = -1, spaces = -1;
    generator->GetConfig(&alphabet, &numbers, &spaces);
    EXPECT_EQ(alphabet, c.letters ? 1 : 0);
    EXPECT_EQ(numbers, c.digits ? 1 : 0);
    EXPECT_EQ(spaces, c.spaces != 0 ? 1 : 0);
  }
}

TEST_P(RandomTextClasses, DrawsTheSlotsOfTheChosenClassesByModulo) {
  const Classes& c = GetParam();
  CRandomText generator(c.alphabet, c.numbers, c.spaces);
  std::srand(1234);
  std::string expected;
  char last = ' ';
  for (int i = 0; i < 5000; ++i) expected += last = ModelDraw(c, last);
  std::srand(1234);
  EXPECT_EQ(Draw(generator, 5000), expected);
}

TEST_P(RandomTextClasses, ProducesOnlyTheChosenClassesAndNeverTwoSpaces) {
  const Classes& c = GetParam();
  CRandomText generator(c.alphabet, c.numbers, c.spaces);
  std::srand(99);
  std::string allowed =
      std::string(c.letters ? kLetters : "") + (c.digits ? kDigits : "") + (c.spaces != 0 ? " " : "");
  std::string text = Draw(generator, 100000);
  EXPECT_EQ(text.find_first_not_of(allowed), std::string::npos);
  EXPECT_EQ(text.find("  "), std::string::npos);
  EXPECT_NE(text.front(), ' ');
}

// Over a long run with spaces on, a character after a letter or digit is a
// space with probability p = (k*8/7 - k) / (k*8/7) (3/29, 1/11 or 5/41), and
// one after a space never is. A cycle is a group of geometric length L >= 1
// (mean 1/p) and its space, so spaces make up p/(1+p) of the text: 3/32, 1/12
// and 5/46. Each letter or digit is equally likely whatever came before.
//
// Bounds. The space count over n characters has variance n p (1-p)/(1+p)^3
// (renewal theory: n var(L)/E(L+1)^3), below the binomial n q (1-q) for
// q = p/(1+p), since spaces cannot cluster; the test allows five binomial
// standard deviations. The symbol counts are checked with Pearson's
// chi-square over the m symbols (m-1 degrees of freedom), against the
// Wilson-Hilferty approximation of its quantile at z = 5. Both bounds fail a
// fair generator with a chance below one in a million.
double ChiSquareBound(int degrees) {
  const double nu = degrees;
  const double z = 5.0;
  return nu * std::pow(1.0 - 2.0 / (9.0 * nu) + z * std::sqrt(2.0 / (9.0 * nu)), 3.0);
}

TEST_P(RandomTextClasses, LongRunMatchesTheDocumentedShares) {
  const Classes& c = GetParam();
  const std::string symbols = std::string(c.letters ? kLetters : "") + (c.digits ? kDigits : "");
  const int n = 400000;
  CRandomText generator(c.alphabet, c.numbers, c.spaces);
  std::srand(20240601);
  std::map<char, int> counts;
  for (char ch : Draw(generator, n)) ++counts[ch];

  const auto k = static_cast<double>(symbols.size());
  const double q = c.spaceShare;
  EXPECT_EQ(counts.size(), symbols.size() + (c.spaces != 0 ? 1 : 0)) << "every symbol turns up";
  const double spaces = counts[' '];
  EXPECT_LE(std::abs(spaces - n * q), 5 * std::sqrt(n * q * (1 - q)) + 1e-9)
      << "space share " << spaces / n << ", expected " << q;

  const double letters = n - spaces;
  double chiSquare = 0;
  for (char symbol : symbols) {
    const double expected = letters / k;
    chiSquare += (counts[symbol] - expected) * (counts[symbol] - expected) / expected;
  }
  EXPECT_LT(chiSquare, ChiSquareBound(static_cast<int>(symbols.size()) - 1));
}

INSTANTIATE_TEST_SUITE_P(RandomText, RandomTextClasses, ::testing::ValuesIn(kAllClasses),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RandomText, FirstCharacterAfterConstructionIsNeverASpace) {
  for (unsigned seed = 0; seed < 2000; ++seed) {
    CRandomText generator(1, 1, 1);
    std::srand(seed);
    ASSERT_NE(generator.NextRandomChar(), ' ') << "seed " << seed;
  }
}

// Finds a seed whose first rand() lands in the last slot of a range of 11:
// a space for digits with spaces on, but only when the range was widened.
// 0 when there is none (a broken rand()).
unsigned SeedForLastSlotOfEleven() {
  for (unsigned seed = 1; seed < 100000; ++seed) {
    std::srand(seed);
    if (std::rand() % 11 == 10) return seed;
  }
  return 0;
}

TEST(RandomText, LastCharacterCarriesThroughConfigure) {
  const unsigned seed = SeedForLastSlotOfEleven();
  ASSERT_NE(seed, 0u);

  CRandomText afterLetter(1, 0, 0);
  std::srand(seed);
  ASSERT_NE(afterLetter.NextRandomChar(), ' ');
  afterLetter.Configure(0, 1, 1);
  std::srand(seed);
  EXPECT_EQ(afterLetter.NextRandomChar(), ' ') << "a fill after a letter may begin with a space";

  std::srand(seed);
  const char digitAfterSpace = static_cast<char>('0' + std::rand() % 10);
  CRandomText afterSpace(0, 1, 1);
  std::srand(5);
  char last = '0';
  for (int i = 0; i < 1000 && last != ' '; ++i) last = afterSpace.NextRandomChar();
  ASSERT_EQ(last, ' ');
  afterSpace.Configure(0, 1, 1);
  std::srand(seed);
  EXPECT_EQ(afterSpace.NextRandomChar(), digitAfterSpace) << "after a space the range stays 10";
}

TEST(RandomText, SameSeedAndCallsGiveTheSameText) {
  auto run = [] {
    CRandomText generator(1, 0, 1);
    std::srand(4711);
    std::string text = Draw(generator, 1000);
    generator.Configure(0, 1, 1);
    text += Draw(generator, 1000);
    generator.Configure(1, 1, 0);
    return text + Draw(generator, 1000);
  };
  std::string first = run();
  EXPECT_EQ(run(), first);
  EXPECT_EQ(first.size(), 3000u);
}

// Seconds since local midnight, the way the generator seeds itself.
unsigned SecondsOfTheDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return static_cast<unsigned>(local.tm_sec + 60 * local.tm_min + 3600 * local.tm_hour);
}

TEST(RandomText, ConstructorSeedsWithTheSecondsSinceMidnight) {
  // Retry when the clock ticked over during construction.
  for (int attempt = 0; attempt < 5; ++attempt) {
    unsigned before = SecondsOfTheDay();
    CRandomText generator(1, 0, 1);
    int drawn[4] = {std::rand(), std::rand(), std::rand(), std::rand()};
    if (SecondsOfTheDay() != before) continue;
    std::srand(before);
    for (int value : drawn) EXPECT_EQ(value, std::rand());
    return;
  }
  FAIL() << "the clock kept ticking over";
}

}  // namespace
