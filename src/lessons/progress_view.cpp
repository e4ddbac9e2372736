// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/progress_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "learn/copy_score.h"
#include "learn/score_history.h"
#include "text/generators/koch_text.h"

namespace {

// The page of the chart, scaled to the canvas's width.
class ChartCanvas final : public QWidget {
 public:
  // Keeps references, not copies: both objects must outlive the canvas and stay where they are.
  // That is why Reload moves new contents into the digest instead of replacing the object.
  ChartCanvas(const ProgressDigest& digest, const ProgressLabels& labels, QWidget* parent)
      : QWidget(parent), m_digest(digest), m_labels(labels) {}

 protected:
  // Scales both axes by the width alone. FitChartToWidth gives the canvas the page's proportions,
  // so the page also fills the height.
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    const double scale = static_cast<double>(width()) / kProgressPageSize.width();
    painter.scale(scale, scale);
    PaintProgress(painter, m_digest, m_labels);
  }

 private:
  const ProgressDigest& m_digest;
  const ProgressLabels& m_labels;
};

// Keeps the first ten characters, the length of a date such as 2000-01-31; a shorter text is kept
// whole.
QString DateOf(const std::string& time) {
  return QString::fromStdString(time.substr(0, std::min<size_t>(time.size(), 10)));
}

// Takes a share of 1 and gives one decimal without the sign: 0.905 becomes "90.5". It is for
// display; NextStep compares the unrounded shares.
QString Percent(double share) {
  return QString::number(share * 100, 'f', 1);
}

QString Name(const std::string& name) {
  return QString::fromStdString(name);
}

}  // namespace

ProgressView::ProgressView(QWidget* parent)
    : QWidget(parent), m_digest(std::make_unique<ProgressDigest>()), m_labels(TranslatedLabels()) {
  m_summary = new QLabel(this);
  m_summary->setWordWrap(true);
  // The summary shows names and error texts that come from outside the program; as plain text,
  // markup in them is not interpreted.
  m_summary->setTextFormat(Qt::PlainText);
  m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_summary->setFocusPolicy(Qt::StrongFocus);
  m_summary->setAccessibleName(tr("Progress summary"));
  m_reload = new QPushButton(tr("&Reload"), this);
  m_reload->setAccessibleName(tr("Read the history again"));
  connect(m_reload, &QPushButton::clicked, this, &ProgressView::Reload);

  m_chart = new ChartCanvas(*m_digest, m_labels, this);
  m_chart->setAccessibleName(tr("Progress charts"));
  m_scroll = new QScrollArea(this);
  // The style sheet below selects by this name, which keeps the focus border off widgets inside
  // the scroll area.
  m_scroll->setObjectName(QStringLiteral("progressCharts"));
  m_scroll->setWidget(m_chart);
  // The chart's height follows its width: a scroll bar that came and went
  // would change the width it is drawn at.
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scroll->setFocusPolicy(Qt::StrongFocus);
  m_scroll->setAccessibleName(tr("Progress charts, scrolled with the arrow keys"));
  m_scroll->setStyleSheet(
      QStringLiteral("QScrollArea#progressCharts:focus { border: 2px solid palette(highlight); }"));
  // The viewport is watched rather than this view, since its width, without frame and scroll bar,
  // is what the chart must fit.
  m_scroll->viewport()->installEventFilter(this);

  auto* top = new QHBoxLayout;
  top->addWidget(m_summary, 1);
  top->addWidget(m_reload, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_scroll, 1);
  // Comes last, as it uses the label, the chart and the scroll area made above.
  Reload();
}

// Defined here, where ProgressDigest is a complete type, as the unique_ptr needs to delete it.
ProgressView::~ProgressView() = default;

ProgressLabels ProgressView::TranslatedLabels() {
  ProgressLabels labels;
  labels.copiesTitle = tr("Copies: accuracy of each session");
  labels.noCopyPlot = tr("No copy scored yet: take a lesson on the Course tab");
  labels.sessionAxis = tr("session (number in the history, and date)");
  labels.kochLesson = tr("Koch lesson");
  labels.otherText = tr("other text (words, calls, ...)");
  // The 20 sessions here and the 12 drills below are plain words in the titles; they must change
  // together with what the chart draws.
  labels.heatMapTitle = tr("Copies: accuracy of each character, last 20 sessions");
  labels.noCopyHeatMap = tr("No copy scored yet");
  labels.drillMapTitle = tr("Drills: right answers of each character, last 12 drills");
  labels.noDrill = tr("No drill yet: take one on the Drill tab");
  labels.percentRight = tr("% right:");
  labels.notSent = tr("taught, not sent in that session");
  labels.notTaught = tr("not taught yet in that session's lesson");
  labels.oldestFirst = tr("oldest ↓");
  labels.medianMs = tr("median ms");
  labels.noReactionTimes = tr("(these drills keep no reaction times in the history)");
  return labels;
}

QString ProgressView::SummaryText() const {
  return m_summary->text();
}

// Fills a fresh digest and takes it over only when the read succeeded. After a failure the old
// digest stays but its chart is hidden, so old charts never stand beside an error message.
void ProgressView::Reload() {
  const std::string path = ScoreHistory::DefaultPath();
  if (path.empty()) {
    m_summary->setText(tr("Neither XDG_DATA_HOME nor HOME is set: there is no history to read."));
    ShowChart(false);
    return;
  }
  // Read as a stream, as --progress does: the digest keeps the counts and
  // the last sessions only.
  auto digest = std::make_unique<ProgressDigest>();
  HistoryWarnings warnings;
  std::string error;
  const bool read = ScoreHistory(path).Read(
      [&digest](HistoryEntry&& entry) { digest->Add(std::move(entry)); }, warnings, error);
  if (!read) {
    // Both texts go into one arg call, which replaces them in a single pass; with chained calls, a
    // "%2" inside the path would be taken for a place to fill.
    m_summary->setText(tr("The history %1 cannot be read: %2").arg(Name(path), Name(error)));
    ShowChart(false);
    return;
  }
  *m_digest = std::move(*digest);
  QString text = DigestSummary(*m_digest);
  // Skipped lines are the warnings kept in full plus the count of the rest: 3 shown and 2 more
  // make 5.
  if (const size_t skipped = warnings.shown.size() + warnings.more; skipped > 0) {
    text += QLatin1Char('\n') +
            (skipped == 1 ? tr("A line of the history did not read and was left out.")
                          : tr("%1 lines of the history did not read and were left out.").arg(skipped));
  }
  m_summary->setText(text);
  // Sendings are left out of this sum: a history of nothing else gets a summary but no charts.
  ShowChart(m_digest->Copies().count + m_digest->Drills().count > 0);
}

// The explicit update is needed because new contents at an unchanged size would cause no repaint
// by themselves.
void ProgressView::ShowChart(bool shown) {
  m_scroll->setVisible(shown);
  if (shown) FitChartToWidth();
  m_chart->update();
}

QString ProgressView::DigestSummary(const ProgressDigest& digest) {
  if (digest.Copies().count + digest.Drills().count + digest.Sendings().count == 0) {
    return tr("No session in the history yet: take a lesson on the Course tab, or a drill on the Drill tab.");
  }
  QStringList lines;
  const KindSessions& copies = digest.Copies();
  if (copies.count == 0) {
    lines << tr("Copies: none scored yet.");
  } else {
    // The newest session stands at the back of recent. The first date comes from firstTime
    // instead, as recent holds only the last sessions.
    const HistoryEntry& last = copies.recent.back();
    lines << (copies.count == 1 ? tr("Copies: 1 session, on %1.").arg(DateOf(last.time))
                                : tr("Copies: %1 sessions, from %2 to %3.")
                                      .arg(copies.count)
                                      .arg(DateOf(copies.firstTime), DateOf(last.time)));
    // Three cases: a Koch lesson in the Latin course, a lesson number that KochLessonOf does not
    // accept, which is a Wabun one, and material without a lesson, named by its kind.
    if (KochLessonOf(last.lesson)) {
      lines << tr("Current lesson: Koch lesson %1, last accuracy %2 %.")
                   .arg(*last.lesson.koch)
                   .arg(Percent(last.accuracy));
    } else if (last.lesson.koch) {
      lines << tr("Current lesson: Wabun lesson %1, last accuracy %2 %.")
                   .arg(*last.lesson.koch)
                   .arg(Percent(last.accuracy));
    } else {
      lines << tr("Last copy: %1, accuracy %2 %.").arg(Name(last.lesson.kind), Percent(last.accuracy));
    }
    QStringList weakest;
    for (const CharacterAccuracy& weak : WeakestCharacters(copies.recent))
      weakest << tr("%1 %2 %").arg(Name(weak.name), Percent(weak.accuracy));
    if (!weakest.isEmpty()) lines << tr("Weakest characters: %1.").arg(weakest.join(QStringLiteral(", ")));
    lines << NextStep(last);
  }
  const KindSessions& drills = digest.Drills();
  if (drills.count == 0) {
    lines << tr("Drills: none yet.");
  } else {
    const HistoryEntry& last = drills.recent.back();
    const QString lastDrill =
        tr("%1 % right of %2 answers").arg(Percent(last.accuracy)).arg(last.sentCharacters);
    lines << (drills.count == 1 ? tr("Drills: 1 drill, on %1: %2.").arg(DateOf(last.time), lastDrill)
                                : tr("Drills: %1 drills; the last on %2: %3.")
                                      .arg(drills.count)
                                      .arg(DateOf(last.time), lastDrill));
  }
  return lines.join(QLatin1Char('\n'));
}

// Gives advice from the last copy alone, testing in order: no Koch lesson, whole copy under the
// pass mark, newest character too weak, last lesson reached, and otherwise the next lesson. Each
// test relies on those before it.
QString ProgressView::NextStep(const HistoryEntry& last) {
  if (!KochLessonOf(last.lesson)) {
    return last.accuracy >= kPassingAccuracy ? tr("Next: passed, 90 % or more.")
                                             : tr("Next: under 90 %, practise it again.");
  }
  const uint32_t koch = *KochLessonOf(last.lesson);
  const std::optional<double> newest = NewestCharacterAccuracy(last);
  if (last.accuracy < kPassingAccuracy) return tr("Next: under 90 %, take Koch lesson %1 again.").arg(koch);
  // The whole copy has passed here, so what holds the learner back is the newest character: 93 %
  // overall with that one at 80 % repeats the lesson. Lesson 5 names kKochOrder[4], so koch must
  // be at least 1.
  if (!PassesLesson(last.accuracy, newest)) {
    return tr("Next: the newest character, %1, is at %2 %, under 90 %: take Koch lesson %3 again.")
        .arg(QChar(QLatin1Char(kKochOrder[koch - 1])))
        .arg(Percent(newest.value_or(0)))
        .arg(koch);
  }
  if (koch >= kLastKochLesson) return tr("Next: the last lesson is passed; every character is learnt.");
  return tr("Next: 90 % or more, move on to Koch lesson %1.").arg(koch + 1);
}

// Only looks on: the event goes to the base class and is not swallowed, so the scroll area still
// handles its own resize.
bool ProgressView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) FitChartToWidth();
  return QWidget::eventFilter(watched, event);
}

// Multiplies before dividing, since the page's height over its width would be cut to a whole
// number first. The width is at least 1 even before the viewport has a size. Resizing the chart
// leaves the viewport alone, as both scroll bars are fixed, so the event filter does not call this
// again in a loop.
void ProgressView::FitChartToWidth() {
  const int width = std::max(1, m_scroll->viewport()->width());
  m_chart->setFixedSize(width, width * kProgressPageSize.height() / kProgressPageSize.width());
}
