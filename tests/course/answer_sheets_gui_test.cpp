// SPDX-License-Identifier: GPL-3.0-or-later
// The answer sheets read back as a reader of PDF finds them (poppler's
// pdftotext): the students' sheets hold no answer, the instructor's keys
// hold every answer, each in the one type size of its sheet. On the GUI
// binary: the sheets need a GUI application for fonts.
#include "course/answer_sheets.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_output.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A word of the PDF's text with the height of its box, in points.
struct PlacedWord {
  std::string text;
  double height;
};

// pdftotext -bbox: one <word yMin=".." yMax="..">TEXT</word> a word.
std::vector<PlacedWord> PlacedWords(const std::string& pdf) {
  const QString html = QString::fromStdString(ShellOutput("pdftotext -bbox '" + pdf + "' -"));
  static const QRegularExpression word(QStringLiteral(
      "<word xMin=\"[^\"]*\" yMin=\"([^\"]*)\" xMax=\"[^\"]*\" yMax=\"([^\"]*)\">([^<]*)</word>"));
  std::vector<PlacedWord> words;
  for (auto match = word.globalMatch(html); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    QString text = found.captured(3);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    words.push_back({text.toStdString(), found.captured(2).toDouble() - found.captured(1).toDouble()});
  }
  return words;
}

// Each kind of lesson, with keys as the generators make them: five-letter
// groups, words, calls long and short, a contact's lines (one wider than a
// page), a text, and one word far wider than a column.
struct SheetCase {
  const char* label;
  const char* kind;
  std::string key;
};

const SheetCase kSheetCases[] = {
    {"KochGroups", "koch", "MEMKK KUKKM UKREM KKKKR EMUER REMMR MKKUK KUEKE MEMMM RERRM RUUMM MMUEE"},
    {"Words", "words", "HAIR WARM TERMS INSTEAD ADD PRODUCE STREAM PERHAPS TREE ENERGY THEIR PLEASE"},
    {"Calls", "calls", "VK5HPP/P WN4ISZ JI6C VE5SJ DF8J GM3LDG/QRP JH7Y EC8NI RU9HR"},
    {"Contact", "qso",
     "CQ CQ CQ DE SO6FL SO6FL K\nSO6FL DE F4SAO F4SAO K\n"
     "F4SAO DE SO6FL GA ES TNX FER CALL = UR RST 449 449 = NAME LARS LARS = QTH OHIO OHIO = HW? F4SAO DE "
     "SO6FL KN\nSO6FL DE F4SAO TU BOB 73 {SK} EE\n"},
    {"Text", "file", "THE QUICK BROWN FOX\nJUMPS OVER THE LAZY DOG\n"},
    {"AWordWiderThanAColumn", "words",
     "CAT DOG ANTIDISESTABLISHMENTARIANISMANTIDISESTABLISHMENTARIANISM EEL"},
};

class AnswerDocuments : public testing::TestWithParam<SheetCase> {};

TEST_P(AnswerDocuments, SheetsHoldNoAnswerAndKeysHoldEveryAnswerInOneSize) {
  if (!HasTool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const SheetCase& c = GetParam();
  TempDir dir;
  const std::vector<AnswerSheet> sheets = {
      {"Lesson of " + std::string(c.label), "20/12 WPM", "01-lesson-20wpm.mp3", c.kind, c.key}};
  std::map<AnswerDocument, std::string> paths;
  for (const auto& [document, name] :
       {std::pair{AnswerDocument::kSheets, "sheets.pdf"}, std::pair{AnswerDocument::kKeys, "keys.pdf"}}) {
    std::string pdf;
    std::string error;
    ASSERT_TRUE(MakeAnswerSheets(document, "Club course", sheets, pdf, error)) << error;
    paths[document] = dir.Write(name, pdf);
  }
  const std::vector<std::string> answers = Words(c.key);

  // The students' sheet: its heading, a box or line for each, no answer.
  const std::string sheet = ShellOutput("pdftotext '" + paths[AnswerDocument::kSheets] + "' -");
  for (const char* heading :
       {"Club course", "Lesson of", "20/12 WPM", "01-lesson-20wpm.mp3", "Name:", "Date:"})
    EXPECT_NE(sheet.find(heading), std::string::npos) << heading << "\n" << sheet;
  const std::vector<std::string> sheetWords = Words(sheet);
  for (const std::string& answer : answers) {
    if (QString::fromStdString(answer).contains(QRegularExpression(QStringLiteral("[A-Z]")))) {
      EXPECT_EQ(std::find(sheetWords.begin(), sheetWords.end(), answer), sheetWords.end()) << answer;
    }
  }
  const size_t items = std::string(c.kind) == "qso" || std::string(c.kind) == "file"
                           ? QString::fromStdString(c.key).trimmed().split(QLatin1Char('\n')).size()
                           : answers.size();
  EXPECT_NE(sheet.find("Score: " + std::to_string(items) + " "), std::string::npos) << sheet;

  // The instructor's key: every answer, in order, each of one height; a
  // word wider than the page is broken, never shrunk.
  std::vector<std::string> keyWords;
  std::vector<double> heights;
  bool inAnswers = false;
  for (const PlacedWord& word : PlacedWords(paths[AnswerDocument::kKeys])) {
    if (word.text == "instructor") {
      inAnswers = true;
      continue;
    }
    if (!inAnswers || QString::fromStdString(word.text).toInt() > 0) continue;  // the items' numbers
    keyWords.push_back(word.text);
    heights.push_back(word.height);
  }
  std::string joined;
  for (const std::string& word : keyWords) joined += word;
  std::string expected;
  for (const std::string& answer : answers) {
    if (QString::fromStdString(answer).toInt() <= 0) expected += answer;
  }
  EXPECT_EQ(joined, expected);
  ASSERT_FALSE(heights.empty());
  for (double height : heights) EXPECT_NEAR(height, heights.front(), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerDocuments, testing::ValuesIn(kSheetCases),
                         [](const testing::TestParamInfo<SheetCase>& row) {
                           return std::string(row.param.label);
                         });

// What the documents are made of is in the hash, and nothing else.
TEST(AnswerSheetsHash, FollowsEveryInput) {
  const std::vector<AnswerSheet> sheets = {
      {"Koch lesson 2", "20 WPM", "01-koch-2-20wpm.mp3", "koch", "KMKMM"}};
  const std::string hash = AnswerSheetsHash("Club", sheets);
  EXPECT_EQ(AnswerSheetsHash("Club", sheets), hash);
  EXPECT_NE(AnswerSheetsHash("Club 2", sheets), hash);
  for (std::string AnswerSheet::*field : {&AnswerSheet::lesson, &AnswerSheet::speed, &AnswerSheet::audio,
                                          &AnswerSheet::kind, &AnswerSheet::key}) {
    std::vector<AnswerSheet> changed = sheets;
    changed[0].*field += "x";
    EXPECT_NE(AnswerSheetsHash("Club", changed), hash);
  }
  // Fields run together differently are other sheets.
  EXPECT_NE(AnswerSheetsHash("Club", {{"Koch lesson 2", "20 WPM", "01-koch-2-20wpm.mp3", "koc", "hKMKMM"}}),
            hash);
}

}  // namespace
