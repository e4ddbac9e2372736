// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sent_text_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/full_layout.h"
#include "text/pellaton_doc.h"

namespace {

std::vector<uint32_t> Starts(const SentTextLayout& layout) {
  std::vector<uint32_t> starts;
  for (int n = 0; n < layout.LineCount(); ++n) starts.push_back(layout.LineStart(n));
  return starts;
}

// One change to the document or the width; a repaint step brings the layout
// up to date and compares it with the full layout.
struct Step {
  enum class Kind { kAppend, kPlay, kWidth, kClear, kRepaint };
  Kind kind;
  std::string text;
  uint32_t number = 0;
};

Step Append(std::string text) {
  return {Step::Kind::kAppend, std::move(text)};
}
Step Play(uint32_t count) {
  return {Step::Kind::kPlay, {}, count};
}
Step Width(uint32_t charsPerLine) {
  return {Step::Kind::kWidth, {}, charsPerLine};
}
Step Clear() {
  return {Step::Kind::kClear, {}};
}
Step Repaint() {
  return {Step::Kind::kRepaint, {}};
}

struct LayoutCase {
  const char* name;
  std::vector<Step> steps;
  int lastLineCount;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class SentTextLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SentTextLayoutTest, MatchesTheFullLayoutAtEveryRepaint) {
  auto doc = std::make_unique<CPellatonDoc>();
  SentTextLayout layout;
  uint32_t width = 4;
  int repaint = 0;
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::Kind::kAppend:
        doc->AppendText(step.text.data(), static_cast<uint32_t>(step.text.size()));
        break;
      case Step::Kind::kPlay:
        for (uint32_t i = 0; i < step.number; ++i) doc->NextChar();
        break;
      case Step::Kind::kWidth:
        width = step.number;
        break;
      case Step::Kind::kClear:
        doc->ClearText();
        break;
      case Step::Kind::kRepaint:
        layout.Update(*doc, width);
        ASSERT_EQ(Starts(layout), FullLayout(*doc, width)) << "repaint " << repaint;
        ++repaint;
        break;
    }
  }
  EXPECT_EQ(layout.LineCount(), GetParam().lastLineCount);
}

INSTANTIATE_TEST_SUITE_P(
    View, SentTextLayoutTest,
    ::testing::Values(
        LayoutCase{"one_by_one_over_full_lines_and_returns",
                   {Append("ABCD\rEF\r\rGHIJKL\r"),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint(),
                    Play(1),
                    Repaint()},
                   6},
        LayoutCase{"return_right_after_a_full_line_gives_an_empty_line",
                   {Append("ABCD\rE"), Play(4), Repaint(), Play(1), Repaint(), Play(1), Repaint()},
                   3},
        LayoutCase{
            "several_characters_between_repaints",
            {Append("ABCDEFG\r\rHI\rJKLMNOPQ"), Play(3), Repaint(), Play(6), Repaint(), Play(11), Repaint()},
            6},
        LayoutCase{
            "return_last_played_then_more", {Append("CQ\rDE"), Play(3), Repaint(), Play(2), Repaint()}, 2},
        LayoutCase{"width_changes_lay_out_again",
                   {Append("ABCDEFGH\rIJ"), Play(11), Width(4), Repaint(), Width(3), Repaint(), Width(8),
                    Repaint(), Width(20), Repaint()},
                   2},
        LayoutCase{"zero_width_shows_no_lines_until_it_grows",
                   {Append("ABCDEF"), Play(6), Width(0), Repaint(), Width(2), Repaint()},
                   3},
        LayoutCase{
            "cleared_and_refilled_further_without_a_repaint_between",
            {Append("ABCDEFGH"), Play(2), Repaint(), Clear(), Append("\r\r\r\r\r\rX"), Play(5), Repaint()},
            5},
        LayoutCase{"cleared_and_refilled_to_the_same_play_position",
                   {Append("AB\rC"), Play(4), Repaint(), Clear(), Append("ABCD"), Play(4), Repaint()},
                   1},
        LayoutCase{"cleared_and_refilled_with_a_width_change",
                   {Append("ABCDEFGHIJ"), Play(10), Repaint(), Clear(), Append("ABCDEFGHIJKL"), Play(12),
                    Width(5), Repaint()},
                   3},
        LayoutCase{"cleared_to_nothing", {Append("AB\rCD"), Play(5), Repaint(), Clear(), Repaint()}, 0},
        LayoutCase{"nothing_new_played_keeps_the_lines",
                   {Append("ABCDE\r"), Play(6), Repaint(), Repaint(), Append("FG"), Repaint()},
                   2}),
    [](const auto& row) { return std::string(row.param.name); });

// Random edits, plays, clears and widths, with repaints coming now and then
// as they do when the event loop folds several repaint requests into one.
TEST(SentTextLayout, MatchesTheFullLayoutThroughRandomChanges) {
  std::mt19937 random(20240611);
  auto doc = std::make_unique<CPellatonDoc>();
  SentTextLayout layout;
  uint32_t width = 7;
  const std::string alphabet = "AB \r\r";
  for (int step = 0; step < 20000; ++step) {
    const auto roll = random() % 100;
    if (roll < 40) {
      doc->AppendChar(alphabet[random() % alphabet.size()]);
    } else if (roll < 75) {
      doc->NextChar();
    } else if (roll < 76) {
      doc->ClearText();
    } else if (roll < 78) {
      width = static_cast<uint32_t>(random() % 12);
    } else {
      layout.Update(*doc, width);
      ASSERT_EQ(Starts(layout), FullLayout(*doc, width)) << "step " << step;
    }
  }
}

TEST(SentTextLayout, FullTextGrowingOneCharacterAtATime) {
  auto doc = std::make_unique<CPellatonDoc>();
  std::string text;
  for (uint32_t i = 0; i < CPellatonDoc::kMaxTextLength; ++i) text += i % 97 == 96 ? '\r' : 'E';
  doc->AppendText(text.data(), static_cast<uint32_t>(text.size()));
  SentTextLayout layout;
  while (doc->NextChar() != 0) layout.Update(*doc, 63);
  EXPECT_EQ(Starts(layout), FullLayout(*doc, 63));
}

}  // namespace
