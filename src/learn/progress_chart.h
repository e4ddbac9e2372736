// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "learn/score_history.h"

class QPainter;

// The files --progress draws into, told by their extension.
enum class ProgressFormat { kSvg, kPng, kHtml };

// .svg, .png or .html in any case; nullopt for any other.
std::optional<ProgressFormat> ProgressFormatForPath(const std::string& path);

// How many of the last sessions of each kind the charts and the page's
// tables show; the summary counts every session. A history of years holds
// tens of thousands, more than a chart can tell apart.
inline constexpr size_t kChartSessions = 300;
// How many of the last copies and drills the heat maps show.
inline constexpr size_t kHeatMapSessions = 20;
inline constexpr size_t kDrillMapSessions = 12;

// The sessions of one kind of practice: how many the history holds, and the
// last kChartSessions of them, oldest first.
struct KindSessions {
  size_t count = 0;
  std::string firstTime;
  std::deque<HistoryEntry> recent;
  // The number of recent[i] in the whole history, from 1.
  size_t Number(size_t i) const { return count - recent.size() + i + 1; }
};

// What --progress shows of a history, gathered while it is read, so that
// memory stays the same whatever its length: copy scores, drills and
// sending practice apart.
class ProgressDigest {
 public:
  void Add(HistoryEntry&& entry);
  static ProgressDigest Of(const std::vector<HistoryEntry>& entries);

  const KindSessions& Copies() const { return m_copies; }
  const KindSessions& Drills() const { return m_drills; }
  const KindSessions& Sendings() const { return m_sendings; }

 private:
  KindSessions m_copies;
  KindSessions m_drills;
  KindSessions m_sendings;
};

// Where the chart puts its parts on a page of kProgressPageSize pixels: the
// accuracy of each copy over time at the top, below it the heat map of each
// character's accuracy in the last copies, and at the bottom the drills'.
inline constexpr QSize kProgressPageSize(1100, 1240);
struct ProgressLayout {
  QRect accuracyPlot;  // axisLow at its bottom edge, axisHigh at its top
  QRect heatMap;
  QRect drillMap;
  // The accuracy axis, zoomed to the copies' accuracies and the 90 % line.
  double axisLow = 0;
  double axisHigh = 1;
  double axisStep = 0.1;
  // The pixel row of accuracy (0 to 1) in the accuracy plot.
  int AccuracyRow(double accuracy) const;
};
ProgressLayout LayOutProgress(const ProgressDigest& digest);

// The colour of the 90 % line, so that a test can find it.
inline constexpr unsigned kPassLineRgb = 0xd02020;

// The chart's own texts: English unless a window gives them in its language.
struct ProgressLabels {
  QString copiesTitle = QStringLiteral("Copies: accuracy of each session");
  QString noCopyPlot = QStringLiteral("No copy scored yet: sorvane --score KEY COPY");
  QString sessionAxis = QStringLiteral("session (number in the history, and date)");
  QString kochLesson = QStringLiteral("Koch lesson");
  QString otherText = QStringLiteral("other text (words, calls, ...)");
  QString heatMapTitle = QStringLiteral("Copies: accuracy of each character, last 20 sessions");
  QString noCopyHeatMap = QStringLiteral("No copy scored yet");
  QString drillMapTitle = QStringLiteral("Drills: right answers of each character, last 12 drills");
  QString noDrill = QStringLiteral("No drill yet: sorvane --drill --koch N");
  QString percentRight = QStringLiteral("% right:");
  QString notSent = QStringLiteral("taught, not sent in that session");
  QString notTaught = QStringLiteral("not taught yet in that session's lesson");
  QString oldestFirst = QStringLiteral("oldest \u2193");
  QString medianMs = QStringLiteral("median ms");
  QString noReactionTimes = QStringLiteral("(these drills keep no reaction times in the history)");
};

// Paints the chart of digest on painter, over the page, with labels.
void PaintProgress(QPainter& painter, const ProgressDigest& digest, const ProgressLabels& labels = {});

// A character of the last sessions and its share of right answers.
struct CharacterAccuracy {
  std::string name;
  double accuracy = 0;
};
// The `most` characters of lowest accuracy over the last ten of entries,
// lowest first.
std::vector<CharacterAccuracy> WeakestCharacters(const std::deque<HistoryEntry>& entries, size_t most = 5);
// The accuracy of the newest character of a Koch lesson's copy; nullopt
// when it is no Koch lesson or that character was not sent.
std::optional<double> NewestCharacterAccuracy(const HistoryEntry& copy);

// Draws the chart into path as format: an SVG picture, a PNG image, or an
// HTML page that opens with the summary and holds the picture and tables of
// the sessions, with nothing fetched from elsewhere. Needs a
// QGuiApplication. False with the reason in error; a file that cannot be
// written in whole is not left behind.
bool WriteProgress(const ProgressDigest& digest, const std::string& path, ProgressFormat format,
                   std::string& error);

// The summary for the terminal: the copies (sessions, the current lesson
// and its last accuracy, the five weakest characters of the last copies,
// the trend and what to take next), then the drills apart.
std::string ProgressSummary(const ProgressDigest& digest);
