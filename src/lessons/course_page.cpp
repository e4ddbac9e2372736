// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/course_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "export/run_export.h"
#include "learn/copy_score.h"
#include "learn/lesson_record.h"
#include "lessons/copy_marks.h"
#include "lessons/lesson_player.h"
#include "platform/ui/message_box.h"
#include "text/generators/koch_text.h"

namespace {

using Band = LessonSettings::Band;
using Material = LessonSettings::Material;

// Rounds to a whole percent for display, so 0.874 reads "87 %". Whether a lesson is passed is
// decided from the unrounded share.
QString Percent(double share) {
  return QStringLiteral("%1 %").arg(std::lround(share * 100));
}

// Takes 44100 samples as a second and drops the part second left over: 3307500 samples are 75
// seconds and read "1:15". The seconds are padded to two digits.
QString Minutes(uint64_t samples) {
  const auto seconds = static_cast<long>(samples / 44100);
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A word gap gets a visible sign, as a blank cell would look like a missing symbol. Names are
// escaped because the result goes straight into HTML.
QString SymbolText(CopySymbol symbol) {
  return symbol == kWordGap ? QStringLiteral("\u2423")
                            : QString::fromStdString(SymbolName(symbol)).toHtmlEscaped();
}

// The marked copy in blocks of kCellsPerBlock places, each three rows: what
// was sent, what was copied, and a mark that reads without colour as well.
constexpr size_t kCellsPerBlock = 16;

// Both tables are indexed by the number of the EditStep, so their order has to stay that of the
// enum: right, wrong, missed, extra.
QString MarkedCopyHtml(const std::vector<MarkedCell>& cells) {
  static const char* const kColours[] = {"#1a7f37", "#c62828", "#b26a00", "#6a1b9a"};
  static const char* const kMarks[] = {"\u2713", "\u2717", "\u2013", "+"};
  QString html = QStringLiteral("<p>%1</p>")
                     .arg(CoursePage::tr("What was sent, what you copied, and how each compares:"));
  // Each block is a table of its own, so a long copy runs down the page: 40 cells give blocks of
  // 16, 16 and 8.
  for (size_t first = 0; first < cells.size(); first += kCellsPerBlock) {
    QString rows[3];
    for (size_t i = first; i < std::min(cells.size(), first + kCellsPerBlock); ++i) {
      const MarkedCell& cell = cells[i];
      const int step = static_cast<int>(cell.step);
      const QString style =
          QStringLiteral("style='padding:0 3px;color:%1;%2'")
              .arg(QLatin1String(kColours[step]),
                   cell.step == EditStep::kMatch ? QString() : QStringLiteral("font-weight:bold;"));
      // An extra has no sent symbol and leaves this cell empty; the cell is still added, so that
      // the three rows stay in step.
      rows[0] += QStringLiteral("<td %1>%2</td>").arg(style, cell.sent ? SymbolText(*cell.sent) : QString());
      // A missed symbol shows as an underscore, so the learner sees the place where something was
      // left out.
      rows[1] += QStringLiteral("<td %1>%2</td>")
                     .arg(style, cell.copied ? SymbolText(*cell.copied) : QStringLiteral("_"));
      rows[2] += QStringLiteral("<td %1>%2</td>").arg(style, QString::fromUtf8(kMarks[step]));
    }
    // The labels and rows go in with a single arg call, which fills all places at once; with
    // chained calls a percent sign and digit inside a row could be taken for a place.
    html += QStringLiteral(
                "<table style='font-family:monospace;font-size:large;margin-bottom:8px'>"
                "<tr><th align=left nowrap>%1&nbsp;</th>%2</tr><tr><th align=left nowrap>%3&nbsp;</th>%4</tr>"
                "<tr><th></th>%5</tr></table>")
                .arg(CoursePage::tr("Sent"), rows[0], CoursePage::tr("Copied"), rows[1], rows[2]);
  }
  return html + QStringLiteral("<p><small>%1</small></p>")
                    .arg(CoursePage::tr(
                        "\u2713 right, \u2717 wrong, \u2013 missed, + extra (not sent); \u2423 is a space."));
}

// A spin box whose lowest value reads "off".
QDoubleSpinBox* OptionalSpin(double low, double high, double step, const QString& suffix, QWidget* parent) {
  auto* spin = new QDoubleSpinBox(parent);
  // The range starts one step under the lowest real value, and that extra place means "off": for 1
  // to 40 in steps of 1 the box runs from 0 to 40, and 0 reads "off".
  spin->setRange(low - step, high);
  spin->setSingleStep(step);
  spin->setDecimals(1);
  spin->setSuffix(suffix);
  spin->setSpecialValueText(CoursePage::tr("off"));
  return spin;
}

// No value goes to the minimum, which OptionalSpin shows as "off". The box holds a value outside
// its range at the nearest end, so one under the range reads "off" as well.
void SetOptional(QDoubleSpinBox* spin, const std::optional<double>& value) {
  spin->setValue(value ? *value : spin->minimum());
}

// The way back from SetOptional: the minimum is no value, never a number to use. Both rely on the
// box having been made by OptionalSpin.
std::optional<double> OptionalOf(const QDoubleSpinBox* spin) {
  if (spin->value() <= spin->minimum()) return std::nullopt;
  return spin->value();
}

}  // namespace

// The settings are loaded and the player and timers made before the views, and the views before
// ShowSettings and Reload, which write into their widgets.
CoursePage::CoursePage(QWidget* parent) : QWidget(parent) {
  std::string warning;
  m_settings = LoadLessonSettings(LessonSettingsPath(), warning);
  m_player = new LessonPlayer(this);
  m_clock = new QTimer(this);
  // Four looks a second keep the shown time, which counts whole seconds, from lagging visibly
  // behind the sound.
  m_clock->setInterval(250);
  m_saveTimer = new QTimer(this);
  // Single shot, and started again by each change, so a run of quick changes ends in one save.
  m_saveTimer->setSingleShot(true);
  m_saveTimer->setInterval(300);
  connect(m_clock, &QTimer::timeout, this, &CoursePage::ShowTime);
  connect(m_saveTimer, &QTimer::timeout, this, [this] {
    std::string error;
    SaveLessonSettings(m_settings, LessonSettingsPath(), error);
  });
  connect(m_player, &LessonPlayer::prepared, this, &CoursePage::ShowTime);
  connect(m_player, &LessonPlayer::finished, this, &CoursePage::LessonEnded);
  connect(m_player, &LessonPlayer::failed, this, &CoursePage::LessonFailed);

  m_views = new QStackedWidget(this);
  // The pages are added in the order of the View enum, because the stack's index is cast to View
  // and back throughout the class.
  m_views->addWidget(BuildCourseView());
  m_views->addWidget(BuildLessonView());
  m_views->addWidget(BuildResultView());
  connect(m_views, &QStackedWidget::currentChanged, this, [this](int index) {
    // The start keys act in the whole window, so they are switched off outside the course view:
    // there Return has to type a new line in the copy box or press the focused button.
    for (QShortcut* key : m_startKeys) key->setEnabled(index == static_cast<int>(View::kCourse));
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_views);
  ShowSettings();
  Reload();
  m_start->setFocus();
}

// A save still waiting for its timer is made here at once, since the timer goes with the page and
// a change from the last 300 ms would be lost.
CoursePage::~CoursePage() {
  m_player->Stop();
  if (m_saveTimer->isActive()) {
    std::string error;
    SaveLessonSettings(m_settings, LessonSettingsPath(), error);
  }
}

CoursePage::View CoursePage::CurrentView() const {
  return static_cast<View>(m_views->currentIndex());
}

QWidget* CoursePage::BuildCourseView() {
  auto* view = new QWidget(this);
  auto* course = new QGroupBox(tr("Koch course"), view);
  m_lessonTitle = new QLabel(course);
  QFont big = m_lessonTitle->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  m_lessonTitle->setFont(big);
  m_lastResult = new QLabel(course);
  m_lastResult->setWordWrap(true);
  m_characters = new QLabel(course);
  m_characters->setTextFormat(Qt::RichText);
  m_characters->setWordWrap(true);
  // Made without a text: Reload writes it, as it names the lesson to start.
  m_start = new QPushButton(course);
  m_start->setDefault(true);
  m_start->setAutoDefault(true);
  QFont startFont = m_start->font();
  startFont.setPointSizeF(startFont.pointSizeF() * 1.3);
  m_start->setFont(startFont);
  m_start->setMinimumHeight(48);
  connect(m_start, &QPushButton::clicked, this, &CoursePage::StartLesson);
  // The course view's default button, as a dialog's: Return starts the
  // lesson wherever the focus is in the window, while the view shows.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    // The parent is the whole page and not the course view, so hiding that view does not silence
    // the key; the constructor enables and disables it through m_startKeys.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, m_start, &QPushButton::click);
    m_startKeys.push_back(shortcut);
  }
  auto* hint = new QLabel(tr("Listen, and type what you hear in the copy box while the lesson plays. "
                             "At 90 % you move on to the next character."),
                          course);
  hint->setWordWrap(true);
  m_courseChoice = new QComboBox(course);
  // The entries stand in the order of the Course enum, as the index is cast to it below and back
  // in ShowSettings.
  m_courseChoice->addItems({tr("Latin code"), tr("Wabun (kana)")});
  auto* courseLabel = new QLabel(tr("Co&urse:"), course);
  courseLabel->setBuddy(m_courseChoice);
  connect(m_courseChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
    // ShowSettings sets this box too, and that is no choice of the learner's.
    if (m_showingSettings) return;
    m_settings.course = static_cast<LessonSettings::Course>(index);
    // The course decides which materials can be picked, so the form is shown anew; Reload then
    // works out the lesson and characters of the chosen course.
    ShowSettings();
    SaveSoon();
    Reload();
  });
  auto* courseRow = new QHBoxLayout;
  courseRow->addWidget(courseLabel);
  courseRow->addWidget(m_courseChoice);
  courseRow->addStretch();
  auto* courseLayout = new QVBoxLayout(course);
  courseLayout->addLayout(courseRow);
  courseLayout->addWidget(m_lessonTitle);
  courseLayout->addWidget(m_lastResult);
  courseLayout->addWidget(m_characters);
  courseLayout->addStretch();
  courseLayout->addWidget(hint);
  courseLayout->addWidget(m_start);
  auto* layout = new QHBoxLayout(view);
  layout->addWidget(course, 3);
  layout->addWidget(BuildSettings(), 2);
  return view;
}

QWidget* CoursePage::BuildSettings() {
  auto* box = new QGroupBox(tr("Lesson settings"), this);
  auto* form = new QFormLayout(box);
  m_characterWpm = new QSpinBox(box);
  m_characterWpm->setRange(kLessonMinWpm, kLessonMaxWpm);
  m_characterWpm->setSuffix(tr(" WPM"));
  m_effectiveWpm = new QSpinBox(box);
  // The effective speed has a lower floor of its own but the same ceiling; TakeSettings holds it
  // to the character speed.
  m_effectiveWpm->setRange(kLessonMinEffectiveWpm, kLessonMaxWpm);
  m_effectiveWpm->setSuffix(tr(" WPM"));
  m_tone = new QSpinBox(box);
  m_tone->setRange(kLessonMinTone, kLessonMaxTone);
  m_tone->setSingleStep(10);
  m_tone->setSuffix(tr(" Hz"));
  m_minutes = new QDoubleSpinBox(box);
  m_minutes->setRange(kLessonMinMinutes, kLessonMaxMinutes);
  m_minutes->setSingleStep(0.5);
  m_minutes->setDecimals(1);
  m_minutes->setSuffix(tr(" min"));
  m_softEdges = new QCheckBox(tr("Soft edges (no clicks)"), box);
  m_band = new QComboBox(box);
  // The order is that of the Band enum: the index is cast both ways. An entry added here needs its
  // enumerator at the same place.
  m_band->addItems({tr("None"), tr("Light noise"), tr("Fading"), tr("A crowded band"), tr("Custom")});
  m_noise = OptionalSpin(-10, 60, 1, tr(" dB"), box);
  m_fadingDepth = OptionalSpin(1, 40, 1, tr(" dB"), box);
  m_fadingPeriod = OptionalSpin(1, 120, 1, tr(" s"), box);
  m_otherStations = new QSpinBox(box);
  m_otherStations->setRange(0, 5);
  // With a lowest value of 0.1 and a step of 0.1 the "off" place is 0.0, so here off and zero
  // crashes a second are the same.
  m_static = OptionalSpin(0.1, 20, 0.1, tr(" /s"), box);
  m_material = new QComboBox(box);
  // Same rule as for the band: the order of the Material enum, which ShowSettings also uses to
  // find the entries to disable.
  m_material->addItems({tr("Koch groups"), tr("Words"), tr("Callsigns"), tr("Abbreviations"),
                        tr("Contacts (QSOs)"), tr("A text file")});
  m_textFile = new QLineEdit(box);
  m_chooseFile = new QPushButton(tr("C&hoose..."), box);
  connect(m_chooseFile, &QPushButton::clicked, this, &CoursePage::ChooseTextFile);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(m_textFile);
  fileRow->addWidget(m_chooseFile);
  form->addRow(tr("&Character speed:"), m_characterWpm);
  form->addRow(tr("&Effective speed:"), m_effectiveWpm);
  form->addRow(tr("&Tone:"), m_tone);
  form->addRow(tr("&Length:"), m_minutes);
  form->addRow(QString(), m_softEdges);
  form->addRow(tr("&Band:"), m_band);
  form->addRow(tr("&Noise (tone over noise):"), m_noise);
  form->addRow(tr("&Fading depth:"), m_fadingDepth);
  form->addRow(tr("Fading &period:"), m_fadingPeriod);
  form->addRow(tr("&Other stations:"), m_otherStations);
  form->addRow(tr("&Static crashes:"), m_static);
  form->addRow(tr("&Material:"), m_material);
  // The field of this row is a layout, for which the form sets no buddy by itself; the label is
  // made by hand so that its Alt key reaches the text box.
  auto* fileLabel = new QLabel(tr("Te&xt file:"), box);
  fileLabel->setBuddy(m_textFile);
  form->addRow(fileLabel, fileRow);
  m_textFile->setAccessibleName(tr("Text file"));
  // Connected only now, after the ranges and entries are set: those calls can change a value and
  // emit, and TakeSettings would then overwrite the loaded settings with those of a half-built
  // form.
  for (QSpinBox* spin : {m_characterWpm, m_effectiveWpm, m_tone, m_otherStations})
    connect(spin, &QSpinBox::valueChanged, this, &CoursePage::TakeSettings);
  for (QDoubleSpinBox* spin : {m_minutes, m_noise, m_fadingDepth, m_fadingPeriod, m_static})
    connect(spin, &QDoubleSpinBox::valueChanged, this, &CoursePage::TakeSettings);
  connect(m_softEdges, &QCheckBox::toggled, this, &CoursePage::TakeSettings);
  connect(m_material, &QComboBox::currentIndexChanged, this, &CoursePage::TakeSettings);
  // Taken when the editing is finished and not at each key, because TakeSettings ends in
  // ShowSettings, which sets the text again and would move the cursor while typing.
  connect(m_textFile, &QLineEdit::editingFinished, this, &CoursePage::TakeSettings);
  // The band has a handler of its own because it works the other way round from TakeSettings: here
  // the choice sets the numbers, there changed numbers set the choice.
  connect(m_band, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (m_showingSettings) return;
    m_settings.band = static_cast<Band>(index);
    // Custom keeps the numbers that are there, so a preset can be picked first and then adjusted
    // from its own values.
    if (m_settings.band != Band::kCustom) m_settings.numbers = PresetNumbers(m_settings.band);
    ShowSettings();
    SaveSoon();
  });
  return box;
}

QWidget* CoursePage::BuildLessonView() {
  auto* view = new QWidget(this);
  m_playing = new QLabel(view);
  QFont big = m_playing->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  m_playing->setFont(big);
  m_time = new QLabel(view);
  m_progress = new QProgressBar(view);
  m_progress->setTextVisible(false);
  m_progress->setAccessibleName(tr("Time played"));
  m_copy = new QPlainTextEdit(view);
  m_copy->setAccessibleName(tr("Your copy"));
  m_copy->setPlaceholderText(tr("Type what you hear here."));
  QFont mono(QStringLiteral("monospace"));
  // If there is no font named monospace, the hint asks for a typewriter-like one in its place.
  mono.setStyleHint(QFont::TypeWriter);
  mono.setPointSizeF(m_copy->font().pointSizeF() * 1.5);
  m_copy->setFont(mono);
  m_pause = new QPushButton(tr("&Pause"), view);
  m_stop = new QPushButton(tr("&Stop"), view);
  m_done = new QPushButton(tr("Score my &copy"), view);
  m_pause->setToolTip(tr("Ctrl+P"));
  m_stop->setToolTip(tr("Esc"));
  m_done->setToolTip(tr("Ctrl+Return"));
  connect(m_pause, &QPushButton::clicked, this, &CoursePage::TogglePause);
  connect(m_stop, &QPushButton::clicked, this, &CoursePage::StopLesson);
  connect(m_done, &QPushButton::clicked, this, &CoursePage::ScoreCopy);
  // These shortcuts belong to the lesson view, so they act only while it shows, unlike the start
  // keys, which have to be switched by hand.
  auto* pauseKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), view);
  connect(pauseKey, &QShortcut::activated, this, &CoursePage::TogglePause);
  auto* stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), view);
  connect(stopKey, &QShortcut::activated, this, &CoursePage::StopLesson);
  auto* doneKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), view);
  // Goes through the button's click, which does nothing while the button is disabled: Ctrl+Return
  // has no effect until LessonEnded enables it. Pause and stop check the state in their own
  // methods.
  connect(doneKey, &QShortcut::activated, m_done, &QPushButton::click);
  auto* keys = new QLabel(tr("Keys: Ctrl+P pauses and goes on, Esc stops the lesson without a score, "
                             "Ctrl+Return scores your copy once the lesson has ended."),
                          view);
  keys->setWordWrap(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_pause);
  buttons->addWidget(m_stop);
  buttons->addStretch();
  buttons->addWidget(m_done);
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(m_playing);
  layout->addWidget(m_time);
  layout->addWidget(m_progress);
  layout->addWidget(m_copy, 1);
  layout->addLayout(buttons);
  layout->addWidget(keys);
  return view;
}

QWidget* CoursePage::BuildResultView() {
  auto* view = new QWidget(this);
  m_summary = new QLabel(view);
  QFont big = m_summary->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  m_summary->setFont(big);
  m_summary->setWordWrap(true);
  m_marks = new QTextBrowser(view);
  m_marks->setAccessibleName(tr("Your copy, marked"));
  // Four columns, filled by the loop in ShowResult, which counts on the same number and order.
  m_table = new QTableWidget(0, 4, view);
  m_table->setHorizontalHeaderLabels({tr("Character"), tr("Sent"), tr("Right"), tr("Accuracy")});
  m_table->verticalHeader()->hide();
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setAccessibleName(tr("Each character"));
  m_verdict = new QLabel(view);
  m_verdict->setWordWrap(true);
  m_next = new QPushButton(tr("&Next lesson"), view);
  m_again = new QPushButton(tr("Take this lesson &again"), view);
  m_back = new QPushButton(tr("&Back to the course"), view);
  connect(m_next, &QPushButton::clicked, this, &CoursePage::NextLesson);
  // The same slot as the start button. StartLesson tells the two apart by the view that shows, and
  // from here it repeats the lesson just scored.
  connect(m_again, &QPushButton::clicked, this, &CoursePage::StartLesson);
  connect(m_back, &QPushButton::clicked, this, &CoursePage::ShowCourse);
  auto* split = new QHBoxLayout;
  split->addWidget(m_marks, 3);
  split->addWidget(m_table, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_back);
  buttons->addStretch();
  buttons->addWidget(m_again);
  buttons->addWidget(m_next);
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(m_summary);
  layout->addLayout(split, 1);
  layout->addWidget(m_verdict);
  layout->addLayout(buttons);
  return view;
}

void CoursePage::ShowSettings() {
  // Setting a widget emits its change signal. Without this flag the first setValue would call
  // TakeSettings, which would read the widgets not yet set and put their old values into
  // m_settings.
  m_showingSettings = true;
  // A reference and not a copy, so what is shown is what the settings hold at that moment; nothing
  // may change them before the flag is cleared.
  const LessonSettings& s = m_settings;
  m_characterWpm->setValue(static_cast<int>(s.characterWpm));
  m_effectiveWpm->setValue(static_cast<int>(s.effectiveWpm));
  m_tone->setValue(static_cast<int>(s.tone));
  m_minutes->setValue(s.minutes);
  m_softEdges->setChecked(s.softEdges);
  m_band->setCurrentIndex(static_cast<int>(s.band));
  SetOptional(m_noise, s.numbers.noise);
  SetOptional(m_fadingDepth, s.numbers.qsbDepth);
  SetOptional(m_fadingPeriod, s.numbers.qsbPeriod);
  m_otherStations->setValue(static_cast<int>(s.numbers.qrm));
  SetOptional(m_static, s.numbers.qrn);
  m_courseChoice->setCurrentIndex(static_cast<int>(s.course));
  // Words, callsigns, abbreviations and contacts are English: no Wabun.
  const bool wabun = s.course == LessonSettings::Course::kWabun;
  // A combo box has no call to disable one entry; its standard model has, through the items. The
  // entries stay in the list, greyed out, so that the indexes still match the enum.
  if (auto* items = qobject_cast<QStandardItemModel*>(m_material->model())) {
    for (const Material english :
         {Material::kWords, Material::kCalls, Material::kAbbreviations, Material::kQso})
      items->item(static_cast<int>(english))->setEnabled(!wabun);
  }
  // Only the display falls back to Koch groups; the stored material stays. With Words chosen,
  // going to Wabun and straight back shows Words again, but any other change made in between
  // stores what the box shows.
  const Material shown = wabun && s.material != Material::kTextFile ? Material::kKochGroups : s.material;
  m_material->setCurrentIndex(static_cast<int>(shown));
  m_textFile->setText(QString::fromStdString(s.textFile));
  const bool file = s.material == Material::kTextFile;
  m_textFile->setEnabled(file);
  m_chooseFile->setEnabled(file);
  m_showingSettings = false;
}

// Reads the whole form, whichever widget changed, so that one slot serves nearly all of them. The
// course and the band, which set other things in turn, have handlers of their own.
void CoursePage::TakeSettings() {
  if (m_showingSettings) return;
  LessonSettings& s = m_settings;
  s.characterWpm = static_cast<uint32_t>(m_characterWpm->value());
  // Farnsworth spacing only slows the gaps: never faster than the characters.
  s.effectiveWpm = std::min(static_cast<uint32_t>(m_effectiveWpm->value()), s.characterWpm);
  s.tone = static_cast<uint32_t>(m_tone->value());
  s.minutes = m_minutes->value();
  s.softEdges = m_softEdges->isChecked();
  // Gathered apart from the settings first, so that they can be compared with the numbers in force
  // before replacing them.
  const LessonSettings::BandNumbers numbers{
      OptionalOf(m_noise), OptionalOf(m_fadingDepth), OptionalOf(m_fadingPeriod),
      static_cast<uint32_t>(m_otherStations->value()), OptionalOf(m_static)};
  // Only a change to a band number turns the band to Custom; a new speed or tone leaves a preset's
  // name. For that a preset's numbers have to come back from the boxes unchanged, so they need to
  // lie in range and have one decimal at most.
  if (!(numbers == s.numbers)) {
    s.numbers = numbers;
    s.band = Band::kCustom;
  }
  s.material = static_cast<Material>(m_material->currentIndex());
  s.textFile = m_textFile->text().toStdString();
  // Shows what was adjusted on the way: with characters at 20 WPM an effective speed of 25 goes
  // back to 20, the band may now read Custom, and the file widgets follow the material.
  ShowSettings();
  SaveSoon();
}

// Starting a running timer begins its time anew, so the file is written 300 ms after the last
// change and not once for each step of a spin box.
void CoursePage::SaveSoon() {
  m_saveTimer->start();
}

void CoursePage::ChooseTextFile() {
  const QString file = QFileDialog::getOpenFileName(this, tr("A practice text"), m_textFile->text(),
                                                    tr("Text files (*.txt);;All files (*)"));
  // A cancelled dialog gives an empty name, and the file chosen before stays.
  if (file.isEmpty()) return;
  m_textFile->setText(file);
  // Setting the text from code does not emit editingFinished, so the settings are taken by hand.
  TakeSettings();
}

// Works out the course from the history file each time and keeps no progress apart from it. Called
// at the start, on a change of course, and wherever a new session may count.
void CoursePage::Reload() {
  std::vector<HistoryEntry> sessions;
  HistoryWarnings warnings;
  std::string error;
  const std::string path = ScoreHistory::DefaultPath();
  // Without a path there are no sessions, and the course is worked out from an empty history, as
  // for a new learner.
  if (!path.empty()) {
    ScoreHistory(path).Read([&sessions](HistoryEntry&& entry) { sessions.push_back(std::move(entry)); },
                            warnings, error);
  }
  const bool wabun = m_settings.course == LessonSettings::Course::kWabun;
  m_state = CourseStateOf(sessions, wabun);
  const uint32_t lesson = m_state.lesson;
  m_lessonTitle->setText(tr("Lesson %1 of %2").arg(lesson).arg(LastLesson(wabun)));
  // The newest character comes last; the marking below and ShowResult rely on that order. The text
  // for a first lesson needs at least two characters here.
  const std::vector<std::string> characters = LessonCharacters(lesson, wabun);
  if (m_state.lastAccuracy) {
    // lastLesson is read without a check of its own: the course state has to set it together with
    // lastAccuracy.
    m_lastResult->setText(
        tr("Last copy: lesson %1 at %2.").arg(*m_state.lastLesson).arg(Percent(*m_state.lastAccuracy)));
  } else {
    m_lastResult->setText(
        tr("No lesson copied yet: the course starts with %1 and %2.")
            .arg(QString::fromStdString(characters[0]), QString::fromStdString(characters[1])));
  }
  // Comes after the texts above in order to replace them. The rest is still shown, from the
  // sessions read before the error.
  if (!error.empty())
    m_lastResult->setText(tr("The history cannot be read: %1").arg(QString::fromStdString(error)));
  QString cells;
  QString spoken;
  for (size_t i = 0; i < characters.size(); ++i) {
    const std::string& name = characters[i];
    const auto found = m_state.recentAccuracy.find(name);
    const bool newest = i + 1 == characters.size();
    // A character without recent figures is not learned; it shows a dash for its share, which is
    // not the same as 0 %.
    const bool learned = found != m_state.recentAccuracy.end() && found->second >= kPassingAccuracy;
    const QString share =
        found == m_state.recentAccuracy.end() ? QStringLiteral("\u2013") : Percent(found->second);
    // New wins over learned: the last character keeps its "new" mark and colour even when its
    // share already reaches the passing mark.
    const QString mark = newest ? tr("new") : learned ? QStringLiteral("\u2713") : QString();
    cells += QStringLiteral(
                 "<td align=center style='padding:4px 8px;%1'><span style='font-size:x-large;%2'>%3</span>"
                 "<br>%4<br><small>%5</small></td>")
                 .arg(newest    ? QStringLiteral("background:#fff3c4;")
                      : learned ? QStringLiteral("background:#e3f4e1;")
                                : QString(),
                      learned || newest ? QStringLiteral("font-weight:bold;") : QString(),
                      QString::fromStdString(name).toHtmlEscaped(), share, mark);
    // Ten characters a row: after the cell with index 9, 19 and so on the row is closed and
    // another opened.
    if (i % 10 == 9) cells += QStringLiteral("</tr><tr>");
    // The same facts in words for a screen reader, which cannot tell the marks by colour; it
    // becomes the label's accessible description.
    spoken += tr("%1: %2%3. ")
                  .arg(QString::fromStdString(name), share,
                       newest    ? tr(", new")
                       : learned ? tr(", learned")
                                 : QString());
  }
  m_characters->setText(QStringLiteral("<table><tr>") + cells + QStringLiteral("</tr></table>"));
  m_characters->setAccessibleName(tr("The lesson's characters"));
  m_characters->setAccessibleDescription(spoken);
  m_start->setText(tr("&Start lesson %1").arg(lesson));
}

void CoursePage::ShowCourse() {
  // Read first, so that the title and the start button are up to date when the view appears.
  Reload();
  m_views->setCurrentIndex(static_cast<int>(View::kCourse));
  m_start->setFocus();
}

void CoursePage::StartLesson() {
  // From the result view the lesson stays the one just taken, even though ScoreCopy has reloaded
  // the course: after lesson 5 is passed m_state may say 6, and "again" still plays 5.
  if (m_views->currentIndex() != static_cast<int>(View::kResult)) m_lesson = m_state.lesson;
  const uint32_t seed =
      m_nextSeed != 0 ? std::exchange(m_nextSeed, 0) : QRandomGenerator::global()->generate();
  m_job = LessonJob(m_settings, m_lesson, seed);
  // Checked before anything on the page changes, so a lesson that cannot be made leaves the view
  // and the copy as they were.
  if (const std::string error = Validate(m_job); !error.empty()) {
    ShowMessageBox(tr("The lesson cannot be made: %1").arg(QString::fromStdString(error)).toStdString());
    return;
  }
  m_copy->clear();
  m_copy->setReadOnly(false);
  m_playing->setText(tr("Lesson %1: listen and copy").arg(m_lesson));
  m_time->setText(tr("Getting ready..."));
  m_progress->setValue(0);
  m_pause->setText(tr("&Pause"));
  m_pause->setEnabled(true);
  m_stop->setEnabled(true);
  // Scoring waits for the end of the lesson; LessonEnded enables the button.
  m_done->setEnabled(false);
  m_views->setCurrentIndex(static_cast<int>(View::kLesson));
  m_copy->setFocus();
  m_player->Start(m_job);
  m_clock->start();
}

void CoursePage::TogglePause() {
  // The shortcut and PauseIfPlaying come here as well as the button, so the state is checked and
  // not taken from the button.
  if (CurrentView() != View::kLesson || !m_player->Running()) return;
  if (m_player->Paused()) {
    m_player->Resume();
    m_pause->setText(tr("&Pause"));
  } else {
    m_player->Pause();
    m_pause->setText(tr("&Go on"));
  }
  ShowTime();
  // A click on the button takes the focus, so it is given back and the learner can type on at
  // once.
  m_copy->setFocus();
}

void CoursePage::PauseIfPlaying() {
  // Checks for a pause first, because TogglePause would otherwise set a paused lesson going again.
  if (CurrentView() == View::kLesson && m_player->Running() && !m_player->Paused()) TogglePause();
}

void CoursePage::StopLesson() {
  if (CurrentView() != View::kLesson) return;
  // The player is stopped and the lesson left without a score: nothing goes into the history and
  // the copy is not kept.
  m_player->Stop();
  m_clock->stop();
  ShowCourse();
}

void CoursePage::LessonEnded() {
  m_clock->stop();
  // One last update by hand: the latest tick may be up to 250 ms old, and no more will come.
  ShowTime();
  m_playing->setText(tr("Lesson %1 has ended: finish your copy, then score it").arg(m_lesson));
  m_pause->setEnabled(false);
  // The copy box stays open for typing, so the learner can finish before scoring; only the pause
  // has lost its use.
  m_done->setEnabled(true);
  m_copy->setFocus();
}

void CoursePage::LessonFailed(const QString& message) {
  m_clock->stop();
  // Goes back to the course before the message, so that no stopped lesson stands behind it.
  ShowCourse();
  ShowMessageBox(tr("The lesson stopped: %1").arg(message).toStdString());
}

void CoursePage::ShowTime() {
  const uint64_t total = m_player->TotalSamples();
  // Held to the total because the counts are unsigned: a sample heard beyond it would make the
  // time left wrap round to a huge number.
  const uint64_t heard = std::min(m_player->HeardSamples(), total);
  // Until the length is known the text from StartLesson stays, and the division below never meets
  // a zero.
  if (total == 0) return;
  m_time->setText(
      tr("%1 played, %2 left%3")
          .arg(Minutes(heard), Minutes(total - heard), m_player->Paused() ? tr(" (paused)") : QString()));
  m_progress->setRange(0, 1000);
  // In thousandths, multiplied before dividing so that the whole-number division keeps them:
  // 3307500 of 13230000 samples give 250, a quarter of the bar.
  m_progress->setValue(static_cast<int>(heard * 1000 / total));
}

void CoursePage::ScoreCopy() {
  // A lesson still running or paused has no score yet; the text it sends would not all have been
  // heard.
  if (CurrentView() != View::kLesson || m_player->Running()) return;
  const std::string sent = m_player->Text();
  const std::string copied = m_copy->toPlainText().toStdString();
  const CopySymbols sentSymbols = ToCopySymbols(sent);
  // With nothing sent there is nothing to measure the copy against, so the page goes back to the
  // course and no session is recorded.
  if (sentSymbols.empty()) {
    ShowCourse();
    return;
  }
  // The leading colons call the free function from the scoring code; without them the name would
  // mean this method.
  const CopyScore score = ::ScoreCopy(sentSymbols, ToCopySymbols(copied));
  const LessonRecord lesson = LessonOfExport(m_job, m_settings.characterWpm);
  std::string error;
  const std::string path = ScoreHistory::DefaultPath();
  // Append is tried only when there is a path, and the message below picks its reason the same
  // way. A score that cannot be kept is still shown.
  if (path.empty() || !ScoreHistory(path).Append(CopyHistoryEntry(score, &lesson), error)) {
    ShowMessageBox(
        tr("The score cannot be kept in the history: %1")
            .arg(QString::fromStdString(path.empty() ? "neither XDG_DATA_HOME nor HOME is set" : error))
            .toStdString());
  }
  Reload();  // the course as the history now says
  ShowResult(score, sent, copied);
  emit lessonRecorded();
}

void CoursePage::ShowResult(const CopyScore& score, const std::string& sent, const std::string& copied) {
  // Taken from the job that was played, as are the later checks, and not from the settings, which
  // describe the next lesson.
  const bool wabun = m_job.source.wabun;
  const std::string newestName = LessonCharacters(m_lesson, wabun).back();
  const CopySymbols newestSymbol = ToCopySymbols(newestName);
  // The new character counts apart only in a Koch lesson and only when its name reads as exactly
  // one symbol; otherwise the total accuracy alone decides.
  const std::optional<double> newest = m_job.source.koch && newestSymbol.size() == 1
                                           ? score.CharacterAccuracy(newestSymbol.front())
                                           : std::nullopt;
  QString summary = tr("Accuracy %1").arg(Percent(score.Accuracy()));
  if (newest)
    summary +=
        tr(" \u2014 the new character %1: %2").arg(QString::fromStdString(newestName), Percent(*newest));
  m_summary->setText(summary);
  // Aligned again from the two texts, converted just as for the score, so that the marks agree
  // with the counts.
  m_marks->setHtml(MarkedCopyHtml(MarkCopy(ToCopySymbols(sent), ToCopySymbols(copied))));
  m_table->setRowCount(static_cast<int>(score.characters.size()));
  int row = 0;
  for (const auto& [symbol, tally] : score.characters) {
    const QString cells[] = {
        QString::fromStdString(SymbolName(symbol)), QString::number(tally.sent), QString::number(tally.right),
        tally.sent > 0 ? Percent(static_cast<double>(tally.right) / tally.sent) : QString()};
    for (int column = 0; column < 4; ++column)
      m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    ++row;
  }
  // Only plain Koch groups move the course on. Words, texts and other material get a verdict but
  // no next lesson.
  const bool koch = m_job.source.koch && m_job.source.material == ExportJob::Material::kNone;
  const bool passed = PassesLesson(score.Accuracy(), newest);
  // The last lesson can be passed but has none after it, which also keeps LessonCharacters below
  // from being asked for a lesson past the end.
  const bool canMoveOn = koch && passed && m_lesson < LastLesson(wabun);
  if (!koch) {
    m_verdict->setText(passed ? tr("Passed: 90 % or more.") : tr("Not yet: under 90 %. Practise it again."));
  } else if (canMoveOn) {
    m_verdict->setText(tr("Passed: move on to lesson %1, which adds %2.")
                           .arg(m_lesson + 1)
                           .arg(QString::fromStdString(LessonCharacters(m_lesson + 1, wabun).back())));
  } else if (passed) {
    m_verdict->setText(tr("Passed: that was the last lesson of the course."));
  } else {
    m_verdict->setText(
        tr("Stay on lesson %1: a lesson is passed at 90 %, and the new character too.").arg(m_lesson));
  }
  m_next->setVisible(canMoveOn);
  m_next->setText(tr("&Next lesson (%1)").arg(m_lesson + 1));
  m_views->setCurrentIndex(static_cast<int>(View::kResult));
  (canMoveOn ? m_next : m_again)->setDefault(true);
  (canMoveOn ? m_next : m_again)->setFocus();
}

void CoursePage::NextLesson() {
  // The history now says the lesson after the one passed.
  Reload();
  // Needed before StartLesson, which would take the result view as a wish to repeat; from the
  // course view it takes the lesson Reload has just worked out. If that lesson cannot be made, the
  // learner is left on the course view.
  m_views->setCurrentIndex(static_cast<int>(View::kCourse));
  StartLesson();
}
