// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <memory>

#include "learn/progress_chart.h"

class QLabel;
class QPushButton;
class QScrollArea;

// The learner's progress in the lesson window: the charts of --progress
// (accuracy over the copies with the 90 % line and the lesson steps, each
// character's accuracy in the last copies, the drills), with the summary in
// words, in the window's language. Reads the history the command line keeps.
class ProgressView : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressView(QWidget* parent = nullptr);
  ~ProgressView() override;

  // Reads the history again and redraws: after each lesson or drill.
  void Reload();

  // The summary in words, or why there is none.
  QString SummaryText() const;
  // The chart's texts in the window's language.
  static ProgressLabels TranslatedLabels();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The summary of what digest holds, a line a fact.
  static QString DigestSummary(const ProgressDigest& digest);
  // What to take after the last copy, by the rule of its score.
  static QString NextStep(const HistoryEntry& last);
  void ShowChart(bool shown);
  void FitChartToWidth();

  QLabel* m_summary = nullptr;
  QPushButton* m_reload = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_chart = nullptr;
  std::unique_ptr<ProgressDigest> m_digest;
  ProgressLabels m_labels;
};
