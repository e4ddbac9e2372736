// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/progress_chart.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QSvgGenerator>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "learn/copy_score.h"
#include "platform/files/output_file.h"
#include "text/generators/koch_text.h"

namespace {

constexpr int kPageMargin = 100;  // left of every part: room for the row labels
constexpr QRgb kNotSentRgb = 0xc8c8c8;
constexpr QRgb kNotTaughtRgb = 0xffffff;
constexpr QRgb kLineRgb = 0x2050c0;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

void SetFont(QPainter& painter, int pixels, bool bold = false) {
  QFont font = painter.font();
  font.setPixelSize(pixels);
  font.setBold(bold);
  painter.setFont(font);
}

// "2026-12-16" of an ISO 8601 time.
std::string DateOf(const std::string& time) {
  return time.substr(0, std::min<size_t>(time.size(), 10));
}

std::string LessonName(const LessonRecord& lesson) {
  if (!lesson.koch) return lesson.kind;
  std::string name = KochLessonOf(lesson) ? "Koch lesson " : "Wabun lesson ";
  name += std::to_string(*lesson.koch);
  return name;
}

// The per-character accuracy of a session; nullopt when it was not sent.
std::optional<double> CharacterShare(const HistoryEntry& entry, const std::string& name) {
  const auto found = entry.characters.find(name);
  if (found == entry.characters.end() || found->second.sent == 0) return std::nullopt;
  return static_cast<double>(found->second.right) / found->second.sent;
}

// ---- the accuracy axis -------------------------------------------------

// A step that gives at most eight rows of ticks between low and high.
double TickStep(double low, double high) {
  for (const double step : {0.01, 0.02, 0.05, 0.1, 0.2}) {
    if ((high - low) / step <= 8) return step;
  }
  return 0.25;
}

// Zoomed to the copies' accuracies with the 90 % line always inside,
// rounded out to whole ticks.
void ZoomAxis(ProgressLayout& layout, const KindSessions& copies) {
  double low = kPassingAccuracy;
  double high = kPassingAccuracy;
  for (const HistoryEntry& entry : copies.recent) {
    low = std::min(low, entry.accuracy);
    high = std::max(high, entry.accuracy);
  }
  low = std::max(0.0, low - 0.02);
  high = std::min(1.0, high + 0.02);
  layout.axisStep = TickStep(low, high);
  layout.axisLow = std::max(0.0, std::floor(low / layout.axisStep + 1e-9) * layout.axisStep);
  layout.axisHigh = std::min(1.0, std::ceil(high / layout.axisStep - 1e-9) * layout.axisStep);
}

// ---- the copies' accuracy plot ----------------------------------------

class AccuracyPlot {
 public:
  AccuracyPlot(QPainter& painter, const ProgressLayout& layout, const KindSessions& copies,
               const ProgressLabels& labels)
      : m_painter(painter),
        m_layout(layout),
        m_plot(layout.accuracyPlot),
        m_copies(copies),
        m_labels(labels) {}

  void Paint() {
    SetFont(m_painter, 15, true);
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRect(m_plot.left(), 8, m_plot.width(), 22), Qt::AlignCenter, m_labels.copiesTitle);
    SetFont(m_painter, 12);
    PaintAxis();
    if (m_copies.recent.empty()) {
      m_painter.drawText(m_plot, Qt::AlignCenter, m_labels.noCopyPlot);
      return;
    }
    PaintSessionAxis();
    PaintLessonSteps();
    PaintLine();
  }

 private:
  int X(size_t i) const {
    const size_t n = m_copies.recent.size();
    if (n < 2) return m_plot.center().x();
    const double step = static_cast<double>(m_plot.width() - 24) / static_cast<double>(n - 1);
    return static_cast<int>(std::lround(m_plot.left() + 12 + step * static_cast<double>(i)));
  }

  void PaintAxis() {
    m_painter.setPen(QPen(Qt::black, 1));
    m_painter.drawRect(m_plot);
    const int ticks =
        static_cast<int>(std::lround((m_layout.axisHigh - m_layout.axisLow) / m_layout.axisStep));
    for (int t = 0; t <= ticks; ++t) {
      const double value = m_layout.axisLow + t * m_layout.axisStep;
      const int row = m_layout.AccuracyRow(value);
      m_painter.setPen(QPen(QColor(0xe4, 0xe4, 0xe4), 1));
      if (t > 0 && t < ticks) m_painter.drawLine(m_plot.left() + 1, row, m_plot.right() - 1, row);
      m_painter.setPen(Qt::black);
      m_painter.drawText(QRect(0, row - 8, m_plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(std::lround(value * 100)) + QStringLiteral(" %"));
    }
    const int pass = m_layout.AccuracyRow(kPassingAccuracy);
    m_painter.setPen(QPen(QColor(QRgb(kPassLineRgb)), 2, Qt::SolidLine));
    m_painter.drawLine(m_plot.left() + 1, pass, m_plot.right() - 1, pass);
    m_painter.drawText(
        QRect(m_plot.right() + 4, pass - 8, kProgressPageSize.width() - m_plot.right() - 4, 16),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("90 %"));
  }

  // Session numbers and dates under the plot, at most eight, evenly spaced.
  void PaintSessionAxis() {
    const size_t n = m_copies.recent.size();
    const size_t every = std::max<size_t>(1, (n + 7) / 8);
    m_painter.setPen(Qt::black);
    for (size_t i = 0; i < n; i += every) {
      const QString label = QStringLiteral("#") + QString::number(m_copies.Number(i)) + QStringLiteral("\n") +
                            Text(DateOf(m_copies.recent[i].time));
      m_painter.drawLine(X(i), m_plot.bottom(), X(i), m_plot.bottom() + 4);
      m_painter.drawText(Clamped(QRect(X(i) - 45, m_plot.bottom() + 5, 90, 32)),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
    m_painter.drawText(QRect(m_plot.left(), m_plot.bottom() + 38, m_plot.width(), 16), Qt::AlignCenter,
                       m_labels.sessionAxis);
  }

  // A rectangle moved sideways to lie within the plot's width.
  QRect Clamped(QRect rect) const {
    if (rect.left() < m_plot.left()) rect.moveLeft(m_plot.left());
    if (rect.right() > m_plot.right()) rect.moveRight(m_plot.right());
    return rect;
  }

  // Each change of Koch lesson is a step: a grey line in the plot and the
  // lesson's name in the band above it, on the first of two rows where it
  // covers no other name; a name with no room on either is left out (its
  // line stays). Copies of other texts (words, calls, ...) make no step:
  // their points are drawn hollow.
  void PaintLessonSteps() {
    const QFontMetrics metrics(m_painter.font());
    std::optional<uint32_t> lesson;
    int rowEnd[2] = {m_plot.left() - 1000, m_plot.left() - 1000};
    for (size_t i = 0; i < m_copies.recent.size(); ++i) {
      const std::optional<uint32_t> koch = KochLessonOf(m_copies.recent[i].lesson);
      if (!koch || koch == lesson) continue;
      lesson = koch;
      m_painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
      m_painter.drawLine(X(i), m_plot.top() + 1, X(i), m_plot.bottom() - 1);
      const QString name = QStringLiteral("L") + QString::number(*koch);
      const int width = metrics.horizontalAdvance(name) + 6;
      const QRect label = Clamped(QRect(X(i) - width / 2, 0, width, 15));
      for (int row = 0; row < 2; ++row) {
        if (label.left() <= rowEnd[row] + 2) continue;
        m_painter.setPen(QColor(0x40, 0x40, 0x40));
        m_painter.drawText(label.translated(0, m_plot.top() - 32 + 15 * row), Qt::AlignCenter, name);
        rowEnd[row] = label.right();
        break;
      }
    }
  }

  void PaintLine() {
    const QColor colour{QRgb(kLineRgb)};
    m_painter.setPen(QPen(colour, 2));
    const auto& recent = m_copies.recent;
    for (size_t i = 1; i < recent.size(); ++i) {
      m_painter.drawLine(X(i - 1), m_layout.AccuracyRow(recent[i - 1].accuracy), X(i),
                         m_layout.AccuracyRow(recent[i].accuracy));
    }
    const int radius = recent.size() > 100 ? 2 : 3;
    for (size_t i = 0; i < recent.size(); ++i) {
      m_painter.setBrush(KochLessonOf(recent[i].lesson) ? QBrush(colour) : QBrush(Qt::white));
      m_painter.drawEllipse(QPoint(X(i), m_layout.AccuracyRow(recent[i].accuracy)), radius, radius);
    }
    m_painter.setBrush(Qt::NoBrush);
    PaintKey();
  }

  // What the marks mean, under the plot's right end.
  void PaintKey() {
    const int top = m_plot.bottom() + 38;
    const QColor colour{QRgb(kLineRgb)};
    m_painter.setPen(QPen(colour, 2));
    m_painter.setBrush(colour);
    m_painter.drawEllipse(QPoint(m_plot.left() + 4, top + 8), 3, 3);
    // The second item after the first's label, however long a language
    // makes it.
    const int kochWidth = std::max(90, m_painter.fontMetrics().horizontalAdvance(m_labels.kochLesson));
    const int second = m_plot.left() + std::max(110, 12 + kochWidth + 16);
    m_painter.setBrush(Qt::white);
    m_painter.drawEllipse(QPoint(second, top + 8), 3, 3);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRect(m_plot.left() + 12, top, kochWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       m_labels.kochLesson);
    m_painter.drawText(QRect(second + 8, top, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, m_labels.otherText);
  }

  QPainter& m_painter;
  const ProgressLayout& m_layout;
  const QRect m_plot;
  const KindSessions& m_copies;
  const ProgressLabels& m_labels;
};

// ---- the heat maps ----------------------------------------------------

// Red at 50 % and under, through yellow at 75 %, to green at 100 %: the
// range where a learner's characters lie.
QColor AccuracyColour(double accuracy) {
  const double share = std::clamp((accuracy - 0.5) / 0.5, 0.0, 1.0);
  return QColor::fromHsvF(static_cast<float>(share * 120.0 / 360.0), 0.55f, 0.95f);
}

// The characters of sessions in Koch order, then any others (prosigns,
// kana) by name.
std::vector<std::string> ColumnsOf(const std::vector<const HistoryEntry*>& sessions) {
  std::set<std::string> seen;
  uint32_t lesson = 0;
  for (const HistoryEntry* entry : sessions) {
    for (const auto& [name, counts] : entry->characters) seen.insert(name);
    lesson = std::max(lesson, KochLessonOf(entry->lesson).value_or(0));
  }
  std::vector<std::string> columns;
  for (size_t i = 0; i < kKochOrder.size(); ++i) {
    const std::string name(1, kKochOrder[i]);
    if (i < lesson || seen.erase(name) > 0) columns.push_back(name);
    seen.erase(name);
  }
  columns.insert(columns.end(), seen.begin(), seen.end());
  return columns;
}

// Whether name was not yet taught in a Koch lesson's session.
bool NotTaughtYet(const HistoryEntry& entry, const std::string& name) {
  const std::optional<uint32_t> koch = KochLessonOf(entry.lesson);
  if (!koch || name.size() != 1) return false;
  const size_t at = kKochOrder.find(name[0]);
  return at != std::string_view::npos && at >= *koch;
}

class HeatMapPainter {
 public:
  HeatMapPainter(QPainter& painter, QRect area, const KindSessions& sessions, size_t shown,
                 const ProgressLabels& labels)
      : m_painter(painter), m_area(area), m_sessions(sessions), m_labels(labels) {
    const size_t first = sessions.recent.size() > shown ? sessions.recent.size() - shown : 0;
    for (size_t i = first; i < sessions.recent.size(); ++i) m_rows.push_back(i);
  }

  void Paint(const QString& title, const QString& empty) {
    SetFont(m_painter, 15, true);
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRect(m_area.left(), m_area.top() - 56, m_area.width(), 20), Qt::AlignCenter, title);
    SetFont(m_painter, 11);
    if (m_rows.empty()) {
      m_painter.drawText(QRect(m_area.left(), m_area.top(), m_area.width(), 40), Qt::AlignCenter, empty);
      return;
    }
    PaintLegend();
    std::vector<const HistoryEntry*> shown;
    for (const size_t row : m_rows) shown.push_back(&m_sessions.recent[row]);
    m_columns = ColumnsOf(shown);
    PaintRowLabels();
    for (size_t c = 0; c < m_columns.size(); ++c) PaintColumn(c);
  }

  // Below the map: each character's median reaction time over the rows
  // shown, where the history keeps them.
  void PaintReactionRow() {
    if (m_rows.empty() || m_columns.empty()) return;
    const int top = m_area.top() + RowHeight() * static_cast<int>(m_rows.size()) + 20;
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRect(0, top, m_area.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                       m_labels.medianMs);
    bool any = false;
    for (size_t c = 0; c < m_columns.size(); ++c) {
      const std::optional<uint32_t> median = MedianMs(m_columns[c]);
      if (!median) continue;
      any = true;
      m_painter.drawText(QRect(ColumnLeft(c), top, ColumnWidth(), 16), Qt::AlignCenter,
                         QString::number(*median));
    }
    if (!any) {
      m_painter.drawText(QRect(m_area.left(), top, m_area.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                         m_labels.noReactionTimes);
    }
  }

 private:
  int ColumnWidth() const {
    return std::max(1, m_area.width() / static_cast<int>(std::max<size_t>(1, m_columns.size())));
  }
  int ColumnLeft(size_t c) const { return m_area.left() + static_cast<int>(c) * ColumnWidth(); }
  int RowHeight() const { return std::min(17, m_area.height() / static_cast<int>(m_rows.size())); }

  void PaintLegend() {
    const int top = m_area.top() - 32;
    int x = m_area.left();
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRect(x, top, 120, 16), Qt::AlignLeft | Qt::AlignVCenter, m_labels.percentRight);
    x += 62;
    for (const int percent : {50, 60, 70, 80, 90, 100}) {
      Swatch(x, top, AccuracyColour(percent / 100.0),
             (percent == 50 ? QStringLiteral("\u2264") : QString()) + QString::number(percent));
      x += 40;
    }
    x += 16;
    Swatch(x, top, QColor(kNotSentRgb), QString());
    const int notSentWidth = std::max(200, m_painter.fontMetrics().horizontalAdvance(m_labels.notSent));
    m_painter.drawText(QRect(x + 30, top, notSentWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       m_labels.notSent);
    x += std::max(240, 30 + notSentWidth + 16);
    Swatch(x, top, QColor(kNotTaughtRgb), QString());
    m_painter.drawText(QRect(x + 30, top, 260, 16), Qt::AlignLeft | Qt::AlignVCenter, m_labels.notTaught);
  }

  void Swatch(int x, int top, const QColor& colour, const QString& label) {
    const QRect box(x, top, 26, 16);
    m_painter.fillRect(box, colour);
    m_painter.setPen(QColor(0x90, 0x90, 0x90));
    m_painter.drawRect(box);
    m_painter.setPen(Qt::black);
    m_painter.drawText(box, Qt::AlignCenter, label);
  }

  void PaintRowLabels() {
    m_painter.setPen(Qt::black);
    for (size_t r = 0; r < m_rows.size(); ++r) {
      const HistoryEntry& entry = m_sessions.recent[m_rows[r]];
      const QString label = QStringLiteral("#") + QString::number(m_sessions.Number(m_rows[r])) +
                            QStringLiteral("  ") + Text(DateOf(entry.time).substr(5));
      m_painter.drawText(
          QRect(0, m_area.top() + static_cast<int>(r) * RowHeight(), m_area.left() - 6, RowHeight()),
          Qt::AlignRight | Qt::AlignVCenter, label);
    }
    m_painter.drawText(QRect(0, m_area.top() - 16, m_area.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                       m_labels.oldestFirst);
  }

  void PaintColumn(size_t c) {
    const std::string& name = m_columns[c];
    const int left = ColumnLeft(c);
    for (size_t r = 0; r < m_rows.size(); ++r) {
      const HistoryEntry& entry = m_sessions.recent[m_rows[r]];
      const QRect cell(left, m_area.top() + static_cast<int>(r) * RowHeight(), ColumnWidth() - 1,
                       RowHeight() - 1);
      const std::optional<double> share = CharacterShare(entry, name);
      const bool notTaught = !share && NotTaughtYet(entry, name);
      m_painter.fillRect(cell,
                         share ? AccuracyColour(*share) : QColor(notTaught ? kNotTaughtRgb : kNotSentRgb));
      if (notTaught) {
        m_painter.setPen(QColor(0xe0, 0xe0, 0xe0));
        m_painter.drawRect(cell.adjusted(0, 0, -1, -1));
      }
      if (share) {
        SetFont(m_painter, ColumnWidth() < 28 ? 9 : 11);
        m_painter.setPen(Qt::black);
        m_painter.drawText(cell, Qt::AlignCenter, QString::number(std::lround(*share * 100)));
      }
    }
    SetFont(m_painter, 13, true);
    m_painter.setPen(Qt::black);
    m_painter.drawText(
        QRect(left, m_area.top() + RowHeight() * static_cast<int>(m_rows.size()) + 2, ColumnWidth(), 16),
        Qt::AlignCenter, Text(name));
    SetFont(m_painter, 11);
  }

  std::optional<uint32_t> MedianMs(const std::string& name) const {
    std::vector<uint32_t> medians;
    for (const size_t row : m_rows) {
      const auto found = m_sessions.recent[row].characters.find(name);
      if (found != m_sessions.recent[row].characters.end() && found->second.medianMs)
        medians.push_back(*found->second.medianMs);
    }
    if (medians.empty()) return std::nullopt;
    std::sort(medians.begin(), medians.end());
    return medians[medians.size() / 2];
  }

  QPainter& m_painter;
  const QRect m_area;
  const KindSessions& m_sessions;
  const ProgressLabels& m_labels;
  std::vector<size_t> m_rows;  // indexes into m_sessions.recent, oldest first
  std::vector<std::string> m_columns;
};

// ---- the summary ------------------------------------------------------

// Share of right answers of each character over the last `last` sessions.
std::map<std::string, HistoryEntry::Counts> Totals(const std::deque<HistoryEntry>& entries, size_t last) {
  std::map<std::string, HistoryEntry::Counts> totals;
  const size_t first = entries.size() > last ? entries.size() - last : 0;
  for (size_t i = first; i < entries.size(); ++i) {
    for (const auto& [name, counts] : entries[i].characters) {
      totals[name].sent += counts.sent;
      totals[name].right += counts.right;
    }
  }
  return totals;
}

// "M 66.0 % E 80.0 %": the five of lowest accuracy.
std::string Weakest(const std::deque<HistoryEntry>& entries) {
  std::string text;
  for (const CharacterAccuracy& weak : WeakestCharacters(entries))
    text += (text.empty() ? "" : " ") + weak.name + " " + PercentText(weak.accuracy);
  return text.empty() ? "-" : text;
}

double MeanAccuracy(const std::deque<HistoryEntry>& entries, size_t first, size_t last) {
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += entries[i].accuracy;
  return last > first ? sum / static_cast<double>(last - first) : 0;
}

// The last five copies against the five before them.
std::string Trend(const std::deque<HistoryEntry>& entries) {
  const size_t n = entries.size();
  if (n < 2) return "one copy so far";
  const size_t half = std::min<size_t>(5, n / 2);
  const double now = MeanAccuracy(entries, n - half, n);
  const double before = MeanAccuracy(entries, n - 2 * half, n - half);
  char trend[128];
  std::snprintf(trend, sizeof trend, "%s, %+.1f points (last %zu %s against the %zu before)",
                now > before + 0.005   ? "rising"
                : now < before - 0.005 ? "falling"
                                       : "steady",
                (now - before) * 100, half, half == 1 ? "copy" : "copies", half);
  return trend;
}

// What to take after the last copy, by the same rule as its score.
std::string NextStep(const HistoryEntry& last) {
  const std::optional<uint32_t> koch = KochLessonOf(last.lesson);
  if (!koch) {
    return last.accuracy >= kPassingAccuracy ? "passed: 90 % or more"
                                             : "not yet: under 90 %, practise it again";
  }
  return KochVerdict(*koch, last.accuracy, NewestCharacterAccuracy(last));
}

std::string Sessions(size_t count, const char* one, const char* many) {
  return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// The drills' lines: how many, the last one, and its weakest characters.
std::vector<std::pair<std::string, std::string>> DrillFacts(const KindSessions& drills) {
  if (drills.count == 0) return {{"Drills", "none yet (sorvane --drill --koch N)"}};
  const HistoryEntry& last = drills.recent.back();
  std::vector<std::pair<std::string, std::string>> facts;
  facts.emplace_back("Drills", Sessions(drills.count, "drill", "drills") + ", from " +
                                   DateOf(drills.firstTime) + " to " + DateOf(last.time));
  facts.emplace_back("Last drill", LessonName(last.lesson) + ", " + PercentText(last.accuracy) +
                                       " right of " + Sessions(last.sentCharacters, "answer", "answers"));
  facts.emplace_back("Drilled", "weakest " + Weakest(drills.recent));
  // Slowest first: what the ear still has to think about.
  std::vector<std::pair<uint32_t, std::string>> slowest;
  for (const auto& [name, counts] : last.characters) {
    if (counts.medianMs) slowest.emplace_back(*counts.medianMs, name);
  }
  std::sort(slowest.rbegin(), slowest.rend());
  std::string reactions;
  for (size_t i = 0; i < slowest.size() && i < 5; ++i)
    reactions +=
        (reactions.empty() ? "" : " ") + slowest[i].second + " " + std::to_string(slowest[i].first) + " ms";
  if (!reactions.empty()) facts.emplace_back("Reactions", "slowest " + reactions + " (medians, last drill)");
  return facts;
}

// The summary as label and text, for the terminal and the page alike.
std::vector<std::pair<std::string, std::string>> SummaryFacts(const ProgressDigest& digest) {
  std::vector<std::pair<std::string, std::string>> facts;
  const KindSessions& copies = digest.Copies();
  if (copies.count == 0) {
    facts.emplace_back("Copies", "none scored yet (sorvane --score KEY COPY)");
  } else {
    const HistoryEntry& last = copies.recent.back();
    facts.emplace_back("Copies", Sessions(copies.count, "session", "sessions") + ", from " +
                                     DateOf(copies.firstTime) + " to " + DateOf(last.time));
    facts.emplace_back("Lesson", LessonName(last.lesson) + ", last accuracy " + PercentText(last.accuracy));
    facts.emplace_back("Weakest", Weakest(copies.recent));
    facts.emplace_back("Trend", Trend(copies.recent));
    facts.emplace_back("Next", NextStep(last));
  }
  for (auto& fact : DrillFacts(digest.Drills())) facts.push_back(std::move(fact));
  if (digest.Sendings().count > 0) {
    facts.emplace_back("Sending",
                       Sessions(digest.Sendings().count, "session", "sessions") + " (not charted)");
  }
  return facts;
}

// ---- the files --------------------------------------------------------

std::string HtmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char ch : text) {
    if (ch == '<')
      escaped += "&lt;";
    else if (ch == '>')
      escaped += "&gt;";
    else if (ch == '&')
      escaped += "&amp;";
    else if (ch == '"')
      escaped += "&quot;";
    else
      escaped += ch;
  }
  return escaped;
}

QByteArray SvgBytes(const ProgressDigest& digest) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(kProgressPageSize);
  generator.setViewBox(QRect(QPoint(0, 0), kProgressPageSize));
  generator.setTitle(QStringLiteral("Sorvane progress"));
  QPainter painter(&generator);
  PaintProgress(painter, digest);
  painter.end();
  return buffer.data();
}

QByteArray PngBytes(const ProgressDigest& digest) {
  QImage image(kProgressPageSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintProgress(painter, digest);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

std::string Cell(const std::string& text) {
  return "<td>" + HtmlEscaped(text) + "</td>";
}

std::string HtmlSummary(const ProgressDigest& digest) {
  std::string html = "<section id=\"summary\">\n<h2>Summary</h2>\n<dl>\n";
  for (const auto& [label, text] : SummaryFacts(digest))
    html += "<dt>" + HtmlEscaped(label) + "</dt><dd>" + HtmlEscaped(text) + "</dd>\n";
  return html + "</dl>\n</section>\n";
}

std::string ShownOf(const KindSessions& sessions, const char* many) {
  if (sessions.recent.size() == sessions.count) return "";
  return "<p>The last " + std::to_string(sessions.recent.size()) + " of " + std::to_string(sessions.count) +
         " " + many + ".</p>\n";
}

// Sent and errors as the score gave them: characters, the gaps between
// groups not counted.
std::string CopyTable(const KindSessions& copies) {
  std::string html = "<h2>Copies</h2>\n" + ShownOf(copies, "copies") +
                     "<table id=\"copies\">\n<tr><th>session</th><th>time</th><th>lesson</th><th>speed</th>"
                     "<th>sent</th><th>errors</th><th>accuracy</th></tr>\n";
  for (size_t i = 0; i < copies.recent.size(); ++i) {
    const HistoryEntry& entry = copies.recent[i];
    html += "<tr>" + Cell(std::to_string(copies.Number(i))) + Cell(entry.time) +
            Cell(LessonName(entry.lesson)) + Cell(SpeedText(entry.lesson)) +
            Cell(std::to_string(entry.sentCharacters)) + Cell(std::to_string(entry.characterErrors)) +
            Cell(PercentText(entry.accuracy)) + "</tr>\n";
  }
  return html + "</table>\n";
}

std::string DrillTable(const KindSessions& drills) {
  std::string html = "<h2>Drills</h2>\n" + ShownOf(drills, "drills") +
                     "<table id=\"drills\">\n<tr><th>drill</th><th>time</th><th>lesson</th><th>speed</th>"
                     "<th>answers</th><th>wrong</th><th>right</th></tr>\n";
  for (size_t i = 0; i < drills.recent.size(); ++i) {
    const HistoryEntry& entry = drills.recent[i];
    html += "<tr>" + Cell(std::to_string(drills.Number(i))) + Cell(entry.time) +
            Cell(LessonName(entry.lesson)) + Cell(SpeedText(entry.lesson)) +
            Cell(std::to_string(entry.sentCharacters)) + Cell(std::to_string(entry.characterErrors)) +
            Cell(PercentText(entry.accuracy)) + "</tr>\n";
  }
  return html + "</table>\n";
}

// The page opens with the summary, then the picture, scaled to the page's
// width, and the tables; no style sheet, script or image is fetched from
// anywhere.
QByteArray HtmlBytes(const ProgressDigest& digest) {
  QByteArray svg = SvgBytes(digest);
  const qsizetype start = svg.indexOf("<svg");
  if (start > 0) svg.remove(0, start);  // the XML declaration has no place inside a page
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>Sorvane "
      "progress</title>\n"
      "<style>body{font-family:sans-serif;margin:16px auto;padding:0 16px;max-width:1100px}"
      "svg{display:block;width:100%;height:auto}"
      "dl{display:grid;grid-template-columns:max-content auto;gap:4px 16px}dt{font-weight:bold}dd{margin:0}"
      "table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 6px;text-align:right}"
      "</style>\n</head>\n<body>\n<h1>Sorvane progress</h1>\n";
  page += HtmlSummary(digest);
  page += svg.toStdString();
  page += "\n" + CopyTable(digest.Copies()) + DrillTable(digest.Drills()) + "</body>\n</html>\n";
  return QByteArray::fromStdString(page);
}

void Keep(KindSessions& sessions, HistoryEntry&& entry) {
  if (sessions.count++ == 0) sessions.firstTime = entry.time;
  sessions.recent.push_back(std::move(entry));
  if (sessions.recent.size() > kChartSessions) sessions.recent.pop_front();
}

}  // namespace

void ProgressDigest::Add(HistoryEntry&& entry) {
  switch (entry.Kind()) {
    case PracticeKind::kCopy:
      Keep(m_copies, std::move(entry));
      break;
    case PracticeKind::kDrill:
      Keep(m_drills, std::move(entry));
      break;
    case PracticeKind::kSending:
      Keep(m_sendings, std::move(entry));
      break;
  }
}

ProgressDigest ProgressDigest::Of(const std::vector<HistoryEntry>& entries) {
  ProgressDigest digest;
  for (HistoryEntry entry : entries) digest.Add(std::move(entry));
  return digest;
}

std::optional<ProgressFormat> ProgressFormatForPath(const std::string& path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.' || dot == 0 || path[dot - 1] == '/') return std::nullopt;
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "svg") return ProgressFormat::kSvg;
  if (extension == "png") return ProgressFormat::kPng;
  if (extension == "html") return ProgressFormat::kHtml;
  return std::nullopt;
}

int ProgressLayout::AccuracyRow(double accuracy) const {
  const double share = (accuracy - axisLow) / std::max(1e-9, axisHigh - axisLow);
  return accuracyPlot.bottom() -
         static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * accuracyPlot.height()));
}

ProgressLayout LayOutProgress(const ProgressDigest& digest) {
  const int width = kProgressPageSize.width() - kPageMargin - 60;
  ProgressLayout layout;
  layout.accuracyPlot = QRect(kPageMargin, 70, width, 250);
  layout.heatMap = QRect(kPageMargin, 450, width, static_cast<int>(kHeatMapSessions) * 17);
  layout.drillMap = QRect(kPageMargin, 920, width, static_cast<int>(kDrillMapSessions) * 17);
  ZoomAxis(layout, digest.Copies());
  return layout;
}

void PaintProgress(QPainter& painter, const ProgressDigest& digest, const ProgressLabels& labels) {
  const ProgressLayout layout = LayOutProgress(digest);
  // A face Sorvane installs with, named in the SVG so that a browser draws
  // the same one.
  QFont font(QStringLiteral("DejaVu Sans"));
  painter.setFont(font);
  painter.fillRect(QRect(QPoint(0, 0), kProgressPageSize), Qt::white);
  AccuracyPlot(painter, layout, digest.Copies(), labels).Paint();
  HeatMapPainter(painter, layout.heatMap, digest.Copies(), kHeatMapSessions, labels)
      .Paint(labels.heatMapTitle, labels.noCopyHeatMap);
  HeatMapPainter drills(painter, layout.drillMap, digest.Drills(), kDrillMapSessions, labels);
  drills.Paint(labels.drillMapTitle, labels.noDrill);
  drills.PaintReactionRow();
}

bool WriteProgress(const ProgressDigest& digest, const std::string& path, ProgressFormat format,
                   std::string& error) {
  const QByteArray bytes = format == ProgressFormat::kSvg   ? SvgBytes(digest)
                           : format == ProgressFormat::kPng ? PngBytes(digest)
                                                            : HtmlBytes(digest);
  if (bytes.isEmpty()) {
    error = "the picture could not be drawn";
    return false;
  }
  OutputFile file;
  if (!file.Open(path) || !file.Write(bytes.constData(), static_cast<size_t>(bytes.size())) ||
      !file.Commit()) {
    error = file.FailureText();
    return false;
  }
  return true;
}

std::vector<CharacterAccuracy> WeakestCharacters(const std::deque<HistoryEntry>& entries, size_t most) {
  std::vector<std::pair<double, std::string>> weakest;
  for (const auto& [name, counts] : Totals(entries, 10)) {
    if (counts.sent > 0) weakest.emplace_back(static_cast<double>(counts.right) / counts.sent, name);
  }
  std::sort(weakest.begin(), weakest.end());
  std::vector<CharacterAccuracy> shown;
  for (size_t i = 0; i < weakest.size() && i < most; ++i)
    shown.push_back({weakest[i].second, weakest[i].first});
  return shown;
}

std::optional<double> NewestCharacterAccuracy(const HistoryEntry& copy) {
  const std::optional<uint32_t> koch = KochLessonOf(copy.lesson);
  if (!koch || *koch == 0 || *koch > kKochOrder.size()) return std::nullopt;
  return CharacterShare(copy, std::string(1, kKochOrder[*koch - 1]));
}

std::string ProgressSummary(const ProgressDigest& digest) {
  if (digest.Copies().count + digest.Drills().count + digest.Sendings().count == 0) {
    return "No session in the history yet: score a copy with --score KEY COPY, or drill with --drill --koch "
           "N.\n";
  }
  std::string text;
  for (const auto& [label, value] : SummaryFacts(digest)) {
    std::string head = label + ":";
    head.resize(std::max<size_t>(head.size() + 1, 11), ' ');
    text += head + value + "\n";
  }
  return text;
}
