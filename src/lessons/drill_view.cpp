// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/drill_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "learn/copy_text.h"
#include "learn/drill_plan.h"
#include "learn/drill_session.h"
#include "learn/focus.h"
#include "learn/score_history.h"
#include "lessons/course_state.h"
#include "text/generators/koch_text.h"
#include "text/wabun.h"

namespace {

// How often the heard clock is asked while a character is to be heard: well
// under what a reaction time can tell.
constexpr std::chrono::milliseconds kHeardClockPoll{5};
// The pause after an answer, so that its line is read before the next sound.
constexpr std::chrono::milliseconds kPauseAfterAnswer{400};

QString Shown(char ch) {
  return QString::fromStdString(SymbolName(static_cast<CopySymbol>(ch)));
}

// The character a key types, as a copy reads it (small letters as capitals,
// kana as their signs); nullopt for a key that types none or more than one.
std::optional<char> TypedCharacter(const QString& text) {
  // One key may give several symbols or a lone word gap; neither can be compared with the single
  // character sent, so both are refused.
  const CopySymbols symbols = ToCopySymbols(text.toStdString());
  if (symbols.size() != 1 || symbols[0] == kWordGap) return std::nullopt;
  return static_cast<char>(symbols[0]);
}

// The count is taken from DrillClock's own epoch, so Answer can turn it back into a time point and
// subtract heardEnd from it.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(DrillClock::now().time_since_epoch()).count();
}

QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

// A drill under way: its plan, the sounder and the character playing.
struct DrillView::Drill {
  // Members are initialised in the order they are declared, not in the order of this list, and
  // that order matters. The plan reads characters, so characters comes first; device binds to
  // *opened before sound takes the pointer, since afterwards opened is null. The move hands over
  // the pointer and leaves the object where it is, so the reference still holds.
  Drill(std::string lessonCharacters, const DrillSetup& setup, std::unique_ptr<OpenedWaveOut> opened)
      : characters(std::move(lessonCharacters)),
        plan(characters, FocusWeights(characters, "", {}), setup.count),
        device(*opened),
        sound(std::move(opened)),
        keying(WordsPerMinuteKeying(setup.wpm)) {
    sound.SetKeying(keying);
    sound.SetTone(setup.tone);
  }

  std::string characters;
  DrillPlan plan;
  const OpenedWaveOut& device;
  CMorseSound sound;
  CMorseSound::Keying keying;
  uint32_t number = 0;
  // The plan's current question, handed back to the plan with the answer; empty once the plan has
  // no more.
  std::optional<DrillPlan::Turn> turn;
  std::optional<HeardCharacter> playing;
  std::optional<StandingClock> standing;
  // Unset while the character is still to be heard. Once set it decides that a key is an answer,
  // and it is the zero point of the reaction time.
  std::optional<DrillClock::time_point> heardEnd;
  // The first key pressed before heardEnd was known, with its time. Later early keys do not
  // replace it.
  std::optional<std::pair<char, int64_t>> earlyKey;
};

DrillView::DrillView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Recognition drill: press the key of each character you hear"));
  m_lesson = new QLabel(this);
  m_prompt = new QLabel(tr("Press Start, then the key of each character as soon as you know it; "
                           "Escape ends the drill."),
                        this);
  m_prompt->setWordWrap(true);
  m_feedback = new QLabel(this);
  m_feedback->setObjectName(QStringLiteral("drillFeedback"));
  m_feedback->setAccessibleName(tr("Last answer"));
  QFont large = m_feedback->font();
  large.setPointSizeF(large.pointSizeF() * 1.6);
  m_feedback->setFont(large);
  m_start = new QPushButton(tr("&Start"), this);
  m_start->setObjectName(QStringLiteral("drillStart"));
  m_start->setAccessibleName(tr("Start the drill"));
  m_stop = new QPushButton(tr("S&top"), this);
  m_stop->setObjectName(QStringLiteral("drillStop"));
  m_stop->setAccessibleName(tr("Stop the drill"));
  m_results = new QTableWidget(0, 4, this);
  m_results->setObjectName(QStringLiteral("drillResults"));
  m_results->setAccessibleName(tr("Drill results per character"));
  m_results->setHorizontalHeaderLabels({tr("Character"), tr("Tries"), tr("Right"), tr("Median ms")});
  m_results->verticalHeader()->hide();
  m_results->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(m_start, &QPushButton::clicked, this, &DrillView::Start);
  connect(m_stop, &QPushButton::clicked, this, &DrillView::Stop);

  m_heardTimer.setInterval(kHeardClockPoll);
  connect(&m_heardTimer, &QTimer::timeout, this, &DrillView::WatchHeardClock);
  // Each answer starts this timer once and each timeout plays one character; a repeating timer
  // would send further characters without waiting for answers.
  m_pauseTimer.setSingleShot(true);
  m_pauseTimer.setInterval(kPauseAfterAnswer);
  connect(&m_pauseTimer, &QTimer::timeout, this, &DrillView::PlayNext);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_start);
  buttons->addWidget(m_stop);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_lesson);
  layout->addWidget(m_prompt);
  layout->addLayout(buttons);
  layout->addWidget(m_feedback);
  layout->addWidget(m_results, 1);
  SetSetup(m_setup);
  ShowRunning(false);
}

// Defined here because Drill is complete only in this file, and the unique_ptr needs the complete
// type to delete it.
DrillView::~DrillView() = default;

void DrillView::SetSetup(const DrillSetup& setup) {
  m_setup = setup;
  // Kana are answered through the desktop's input method.
  setAttribute(Qt::WA_InputMethodEnabled, setup.wabun);
  m_lesson->setText((setup.wabun ? tr("Wabun lesson %1, %2 WPM, %3 Hz, %4 characters")
                                 : tr("Koch lesson %1, %2 WPM, %3 Hz, %4 characters"))
                        .arg(setup.koch)
                        .arg(setup.wpm)
                        .arg(setup.tone)
                        .arg(setup.count));
}

// heardEnd stays set through the pause after an answer, until PlayNext clears it, so the pause
// timer has to be asked as well.
bool DrillView::AwaitsAnswer() const {
  return m_drill && m_drill->heardEnd && !m_pauseTimer.isActive();
}

// Every refusal comes before m_drill is set, so a failed start leaves the view idle and the button
// ready for another try.
bool DrillView::Start() {
  if (m_drill) return false;
  std::string characters = LessonSigns(m_setup.koch, m_setup.wabun);
  if (characters.empty() || m_setup.wpm == 0 || m_setup.count == 0) {
    m_prompt->setText(tr("This drill cannot start: there is no such lesson, or its speed or count is 0."));
    return false;
  }
  std::unique_ptr<WaveOut> device = CreateWaveOut();
  if (device->Open() != kWaveOutOk) {
    m_prompt->setText(
        tr("No sound device answers (neither a sound server nor SDL's audio): "
           "the drill cannot play."));
    return false;
  }
  // The drill is built only around a device that has opened. From here on Running() is true, and
  // PlayNext relies on m_drill being there.
  m_drill = std::make_unique<Drill>(std::move(characters), m_setup,
                                    std::make_unique<OpenedWaveOut>(std::move(device)));
  m_results->setRowCount(0);
  m_feedback->clear();
  m_prompt->setText(tr("Listen, and press the key of each character; Escape ends the drill."));
  ShowRunning(true);
  // Keys reach keyPressEvent only while this widget itself has the focus, and the click on Start
  // may have left it on the button.
  setFocus(Qt::OtherFocusReason);
  PlayNext();
  return true;
}

void DrillView::Stop() {
  if (m_drill) Finish(true);
}

// Needs a drill under way. It is called by Start and by the pause timer, which Finish stops before
// the drill goes.
void DrillView::PlayNext() {
  Drill& drill = *m_drill;
  drill.turn = drill.plan.Next();
  if (!drill.turn) {
    // Finish destroys the drill, so the reference above must not be used after this call.
    Finish(true);
    return;
  }
  ++drill.number;
  // What belonged to the last character is cleared before the next is sent; an old heardEnd would
  // let a key answer a sound not yet heard and time it from the wrong mark.
  drill.heardEnd.reset();
  drill.earlyKey.reset();
  drill.standing.emplace(DrillClock::now());
  drill.playing = HeardCharacter::Send(drill.sound, drill.keying, drill.turn->character);
  m_heardTimer.start();
}

// Runs at each tick of the heard timer, from the sending of a character until its end is heard or
// the drill fails. Both failures end the drill without keeping it, since its timing can no longer
// be relied on.
void DrillView::WatchHeardClock() {
  Drill& drill = *m_drill;
  if (drill.device.Failed()) {
    m_prompt->setText(
        tr("The sound stopped (the sound server went, or stands): the drill ends and "
           "nothing of it is kept."));
    Finish(false);
    return;
  }
  uint64_t samples = 0;
  // Without a heard clock this is nullopt. HeardEnd then has only the present time to go by, and
  // the check for a standing clock below is skipped.
  const std::optional<uint64_t> heard =
      drill.sound.HeardSamples(samples) ? std::optional<uint64_t>(samples) : std::nullopt;
  const DrillClock::time_point now = DrillClock::now();
  drill.heardEnd = drill.playing->HeardEnd(heard, now);
  if (drill.heardEnd) {
    // Stopped before the answer is taken, so that no later tick can find the same end and answer
    // the same character twice.
    m_heardTimer.stop();
    // A key pressed early is the answer, timed from the mark's end.
    if (drill.earlyKey) Answer(drill.earlyKey->first, drill.earlyKey->second);
    return;
  }
  if (heard && drill.standing->StoodTooLong(*heard, now)) {
    m_prompt->setText(
        tr("The sound stopped (the sound server went, or stands): the drill ends and "
           "nothing of it is kept."));
    Finish(false);
  }
}

// Needs heardEnd and turn to be set; both callers make sure of heardEnd first. The answer is
// recorded before the table is drawn, so the table already counts it.
void DrillView::Answer(char answered, int64_t whenNs) {
  Drill& drill = *m_drill;
  const DrillClock::time_point when{std::chrono::nanoseconds(whenNs)};
  // An early key gives a negative time: one pressed 80 ms before the end of the last mark counts
  // as -80 ms.
  const long milliseconds =
      std::lround(std::chrono::duration<double, std::milli>(when - *drill.heardEnd).count());
  const char sent = drill.turn->character;
  drill.plan.Record(*drill.turn, answered, static_cast<double>(milliseconds));
  m_feedback->setText(IsRightAnswer(sent, answered)
                          ? tr("%1: %2 right, %3 ms").arg(drill.number).arg(Shown(sent)).arg(milliseconds)
                          : tr("%1: %2 wrong (not %3), %4 ms")
                                .arg(drill.number)
                                .arg(Shown(sent), Shown(answered))
                                .arg(milliseconds));
  ShowResults(drill.plan);
  // While this timer runs Typed drops every key, so a character gets one answer; its timeout leads
  // to PlayNext.
  m_pauseTimer.start();
}

void DrillView::keyPressEvent(QKeyEvent* event) {
  if (!m_drill) {
    QWidget::keyPressEvent(event);
    return;
  }
  // The time is taken before anything else is done with the key, so that the work of reading it
  // does not count as reaction time.
  const int64_t when = NowNs();
  if (event->key() == Qt::Key_Escape) {
    Stop();
    return;
  }
  // Keys such as Shift come with an empty text, which Typed passes over.
  Typed(event->text(), when);
}

// Kana typed through an input method come as its committed text.
void DrillView::inputMethodEvent(QInputMethodEvent* event) {
  // While kana are still being composed the commit string is empty; only the finished text counts
  // as an answer, timed at its commit.
  if (m_drill && !event->commitString().isEmpty()) Typed(event->commitString(), NowNs());
  event->accept();
}

// Needs a drill under way, which both event handlers check. A character typed after the heard end
// is answered at once; one typed before it is put aside with its own time for WatchHeardClock to
// use.
void DrillView::Typed(const QString& text, int64_t whenNs) {
  const std::optional<char> typed = TypedCharacter(text);
  // A key that types no character is no answer; neither is one in the
  // pause after an answer.
  if (!typed || m_pauseTimer.isActive()) return;
  if (m_drill->heardEnd) {
    Answer(*typed, whenNs);
  } else if (!m_drill->earlyKey) {
    m_drill->earlyKey.emplace(*typed, whenNs);
  }
}

// Both timers stop first, because their slots dereference m_drill without a check.
void DrillView::Finish(bool keep) {
  m_heardTimer.stop();
  m_pauseTimer.stop();
  // The drill moves into a local: Running() is false from here on, so a slot of drillRecorded may
  // start a new drill, while the plan lives until this method returns.
  const std::unique_ptr<Drill> drill = std::move(m_drill);
  ShowRunning(false);
  if (!keep) return;
  ShowResults(drill->plan);
  if (drill->plan.Tallies().empty()) {
    m_prompt->setText(tr("The drill ended before any answer: nothing is kept."));
    return;
  }
  LessonRecord lesson;
  lesson.koch = m_setup.koch;
  lesson.speed = m_setup.wpm;
  lesson.wordsPerMinute = true;
  // This text is the reason shown when the path is empty, as Append is then not called; otherwise
  // Append receives the string for a reason of its own.
  std::string error = "neither XDG_DATA_HOME nor HOME is set";
  const std::string path = ScoreHistory::DefaultPath();
  if (path.empty() || !ScoreHistory(path).Append(DrillHistoryEntry(std::move(lesson), drill->plan), error)) {
    m_prompt->setText(tr("The drill is not kept: %1").arg(QString::fromStdString(error)));
    return;
  }
  m_prompt->setText(tr("The drill is in the history. Press Start for another."));
  emit drillRecorded();
}

void DrillView::ShowResults(const DrillPlan& plan) {
  // One row for each character answered so far. The table owns its items, and setItem deletes the
  // one it replaces, so drawing again after each answer leaks nothing.
  m_results->setRowCount(static_cast<int>(plan.Tallies().size()));
  int row = 0;
  for (const auto& [ch, tally] : plan.Tallies()) {
    m_results->setItem(row, 0, Cell(Shown(ch)));
    m_results->setItem(row, 1, Cell(QString::number(tally.tries)));
    m_results->setItem(row, 2, Cell(QString::number(tally.right)));
    m_results->setItem(row, 3, Cell(QString::number(std::lround(tally.MedianMs()))));
    ++row;
  }
}

void DrillView::ShowRunning(bool running) {
  // Read before the buttons change: disabling a button that has the focus takes the focus away,
  // and the answer would then be lost.
  const bool hadFocus = hasFocus() || m_stop->hasFocus();
  m_start->setEnabled(!running);
  m_stop->setEnabled(running);
  // The keyboard goes on from where the drill left it.
  if (!running && hadFocus) m_start->setFocus(Qt::OtherFocusReason);
}

// The focus shows as a frame: the keys that answer go where it is.
void DrillView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  // The pen is 2 pixels wide and centred on the line, so the rectangle is drawn 1 pixel inside the
  // edge to keep the frame from being cut off.
  painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void DrillView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The frame depends on the focus, so gaining or losing it needs a repaint.
  update();
}

void DrillView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}
