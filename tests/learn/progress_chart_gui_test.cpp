// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/progress_chart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

HistoryEntry Session(const std::string& kind, uint32_t koch, double accuracy, uint32_t day) {
  HistoryEntry entry;
  entry.time = "2026-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T20:00:00Z";
  entry.lesson.kind = kind;
  entry.lesson.koch = koch;
  entry.lesson.speed = 20;
  entry.sentCharacters = 100;
  entry.characterErrors = static_cast<uint32_t>(std::lround((1 - accuracy) * 100));
  entry.accuracy = accuracy;
  return entry;
}

// Twelve copies over three lessons, their accuracy rising from 92 to 97.5 %, and
// between them three short drills that went badly, the last one last.
std::vector<HistoryEntry> FixtureHistory() {
  std::vector<HistoryEntry> entries;
  for (uint32_t i = 0; i < 12; ++i) {
    HistoryEntry copy = Session("koch", 2 + i / 4, 0.92 + 0.005 * i, 1 + i);
    copy.characters["K"] = {50, 48};
    copy.characters["M"] = {40, 30 + i / 2};
    if (i >= 4) copy.characters["U"] = {10, 10};
    if (i >= 8) copy.characters["<&>"] = {10, 5};  // a name that needs escaping in a page
    entries.push_back(copy);
    if (i % 4 == 3) {
      HistoryEntry drill = Session("drill", 5, 0.125, 1 + i);
      drill.time[11] = '2';  // 22:00, after the copy
      drill.sentCharacters = 8;
      drill.characterErrors = 7;
      drill.characters["E"] = {4, 0, 900};
      drill.characters["K"] = {4, 1, 450};
      entries.push_back(drill);
    }
  }
  return entries;
}

std::string Draw(const TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  std::string error;
  EXPECT_TRUE(WriteProgress(ProgressDigest::Of(FixtureHistory()), path, *ProgressFormatForPath(path), error))
      << error;
  return path;
}

TEST(ProgressChart, SvgLoadsInQtsRenderer) {
  TempDir dir;
  QSvgRenderer renderer(QString::fromStdString(Draw(dir, "p.svg")));
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), kProgressPageSize));
}

// The axis spans the copies' 92 to 97.5 % and the 90 % line, not 0 to 100 %
// (nor the drills' 12.5 %), and the line lies across the plot on its row.
TEST(ProgressChart, TheAxisZoomsToTheCopiesWithTheNinetyPercentLineInView) {
  const ProgressDigest digest = ProgressDigest::Of(FixtureHistory());
  const ProgressLayout layout = LayOutProgress(digest);
  EXPECT_GE(layout.axisLow, 0.85);
  EXPECT_LT(layout.axisLow, 0.9);
  EXPECT_GT(layout.axisHigh, 0.98);
  EXPECT_LE(layout.axisHigh, 1.0);
  TempDir dir;
  const QImage image(QString::fromStdString(Draw(dir, "p.png")));
  ASSERT_EQ(image.size(), kProgressPageSize);
  const int row = layout.AccuracyRow(0.9);
  EXPECT_GT(row, layout.accuracyPlot.top() + 20);
  EXPECT_LT(row, layout.accuracyPlot.bottom() - 20);
  auto isLine = [&](int x, int y) { return (image.pixel(x, y) & 0xffffff) == kPassLineRgb; };
  for (int x = layout.accuracyPlot.left() + 5; x < layout.accuracyPlot.right() - 5; x += 37) {
    EXPECT_TRUE(isLine(x, row) || isLine(x, row - 1) || isLine(x, row + 1)) << "x " << x;
  }
}

// The copies alone make the lesson, the trend and what comes next; the
// drills get lines of their own.
TEST(ProgressChart, SummaryKeepsCopiesAndDrillsApart) {
  const std::string summary = ProgressSummary(ProgressDigest::Of(FixtureHistory()));
  EXPECT_NE(summary.find("Copies:    12 sessions, from 2026-12-01 to 2026-12-12"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("Lesson:    Koch lesson 4, last accuracy 97.5 %"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Weakest:   <&> 50.0 % M "), std::string::npos) << summary;
  EXPECT_NE(summary.find("Trend:     rising"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Next:      move on"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Drills:    3 drills"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Last drill: Koch lesson 5, 12.5 % right of 8 answers"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("Drilled:   weakest E 0.0 % K 25.0 %"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Reactions: slowest E 900 ms K 450 ms (medians, last drill)"), std::string::npos)
      << summary;
  EXPECT_NE(ProgressSummary({}).find("No session"), std::string::npos);
}

// The page reads as XML from end to end (so its tags are balanced and its
// text escaped), opens with the summary, keeps copies and drills in tables
// of their own and fetches nothing.
TEST(ProgressChart, HtmlIsWellFormedAndSelfContained) {
  TempDir dir;
  const std::string page = TempDir::Read(Draw(dir, "p.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  QXmlStreamReader reader(QByteArray::fromStdString(page));
  std::map<QString, int> rows;
  QString table;
  bool svg = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement()) continue;
    if (reader.name() == QStringLiteral("table"))
      table = reader.attributes().value(QStringLiteral("id")).toString();
    if (reader.name() == QStringLiteral("tr")) ++rows[table];
    if (reader.name() == QStringLiteral("svg")) svg = true;
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " at line " << reader.lineNumber();
  EXPECT_TRUE(svg);
  EXPECT_EQ(rows[QStringLiteral("copies")], 13) << "a header and a row a copy";
  EXPECT_EQ(rows[QStringLiteral("drills")], 4) << "a header and a row a drill";
  EXPECT_LT(page.find("id=\"summary\""), page.find("<svg")) << "the summary comes first";
  EXPECT_NE(page.find("Koch lesson 4, last accuracy 97.5 %"), std::string::npos);
  // The SVG namespaces are names, not addresses to fetch.
  const QString fetched =
      QString::fromStdString(page).remove(QRegularExpression(QStringLiteral("xmlns(:\\w+)?=\"[^\"]*\"")));
  for (const char* fetch : {"http:", "https:", "src=", "href=", "<link", "<script", "url(", "@import"}) {
    EXPECT_FALSE(fetched.contains(QLatin1String(fetch))) << fetch;
  }
}

// Debian's chromium, where it is installed (the test packages bring it).
std::string Chromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// In a real browser at 1,200 pixels: the page's width fits the window (no
// sideways scroll), and the summary is its first section. A copy of the
// page is given a script that writes what it measures into the page, which
// the browser then prints.
TEST(ProgressChart, HtmlFitsTwelveHundredPixelsInABrowser) {
  const std::string chromium = Chromium();
  if (chromium.empty()) GTEST_SKIP() << "no chromium (scripts/install_deps.sh --test installs it)";
  TempDir dir;
  std::string page = TempDir::Read(Draw(dir, "p.html"));
  page.insert(page.rfind("</body>"),
              "<pre id=\"measured\"></pre><script>document.getElementById('measured').textContent="
              "'scroll '+document.documentElement.scrollWidth+' window '+window.innerWidth+' first '+"
              "document.querySelector('body > section, body > svg, body > table').id;</script>");
  const std::string measuring = dir.Write("measure.html", page);
  const std::string command =
      chromium + " --headless --disable-gpu --no-first-run --disable-background-networking" +
      " --disable-component-update --disable-sync --user-data-dir=" + dir.File("profile") +
      (::geteuid() == 0 ? " --no-sandbox" : "") + " --window-size=1200,900 --dump-dom file://" + measuring +
      " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string dom;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) dom.append(buffer, got);
  ::pclose(pipe);
  std::smatch found;
  const std::regex measured("scroll (\\d+) window (\\d+) first (\\w+)");
  ASSERT_TRUE(std::regex_search(dom, found, measured)) << dom.substr(0, 400);
  EXPECT_LE(std::stoi(found[1]), std::stoi(found[2])) << "no sideways scroll";
  EXPECT_EQ(found[3], "summary");
}

TEST(ProgressChart, AnUnwritableFileIsReported) {
  std::string error;
  EXPECT_FALSE(WriteProgress(ProgressDigest::Of(FixtureHistory()), "/nonexistent/folder/p.svg",
                             ProgressFormat::kSvg, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
