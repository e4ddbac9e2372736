// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <chrono>

#include "app/pellaton_view.h"
#include "app/send_loop.h"
#include "app/sorvane_app.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu_keys.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_box_window.h"
#include "res/accelerators.h"
#include "res/command_ids.h"
#include "res/menu.h"
#include "res/strings.h"
#include "res/toolbar.h"
#include "settings/settings_dlg.h"
#include "settings/settings_file.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"

namespace {

using Clock = SendTickGrid::Clock;

// A character whose heard time passed without the heard clock moving (a
// device whose clock stands until the sound starts) is looked at again
// after twice as long each time, up to this; the device says when its clock
// starts, so this only bounds a device that does not.
constexpr int kMaxHeardRetryMilliseconds = 250;

// Whole milliseconds, rounded up: Qt's timers count in them, and a timer
// must not fire before its time.
int CeilMilliseconds(Clock::duration span) {
  return static_cast<int>(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(span).count()));
}

constexpr int kModeCommands[] = {cmd::kKeyboardInput, cmd::kFileInput, cmd::kRandom};

// The indicator panes in status-bar order, each showing its text while its
// lock is on.
constexpr int kIndicatorPanes[] = {ind::kKana, ind::kCaps, ind::kNum, ind::kScrl};

}  // namespace

CMainFrame::CMainFrame(CSorvaneApp* app)
    : m_random(/*alphabet=*/1, /*numbers=*/0, /*spaces=*/1),
      m_app(app),
      m_frameTitle(MainDocString().windowTitle) {
  setObjectName(QStringLiteral("MainFrame"));
  // The sounder says "Error.." in a box as it opens below.
  UseMessageBoxWindows();
  setWindowIcon(AppIcon());
  LoadSettings(m_sound, m_random);
}

CMainFrame::~CMainFrame() {
  // Neither the device's thread nor the document may call a frame that is
  // going.
  m_sound.SetDeviceListener({});
  if (m_doc != nullptr) m_doc->SetTextObserver({});
  SaveSettings(m_sound, m_random);
}

bool CMainFrame::OnCreate(CPellatonDoc* doc) {
  m_doc = doc;
  m_doc->SetTitleObserver([this] { UpdateCaption(); });
  m_view = new CPellatonView(doc, this);
  setCentralWidget(m_view);
  CreateActions();
  CreateMenus();
  CreateMenuKey();
  if (!CreateToolBar() || !CreateStatusBar()) return false;
  m_frameTitle = QStringLiteral("Sorvane");
  UpdateCaption();
  SetMode(kKeyboardInputMode);
  StartSendLoop();
  // The lock indicators change with a key, or from outside: another window,
  // another keyboard. The X server tells of every change; where nothing
  // tells (Wayland), they are read again on every key and whenever the
  // window becomes active. Never on a timer: the window sleeps at rest.
  m_lockKeyWatcher =
      std::make_unique<LockKeyWatcher>([this](const LockKeyState& locks) { ShowLockIndicators(locks); });
  qApp->installEventFilter(this);
  resize(640, 480);
  m_view->setFocus();
  return true;
}

QAction* CMainFrame::MakeAction(int command, const QString& text) {
  if (QAction* existing = Action(command)) return existing;
  auto* action = new QAction(text, this);
  action->setData(command);
  action->setStatusTip(CommandPrompt(command));
  action->setToolTip(CommandTooltip(command).isEmpty() ? text : CommandTooltip(command));
  // Shortcuts work while the window is active, whichever child has focus.
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
  addAction(action);
  m_actions[command] = action;
  return action;
}

void CMainFrame::CreateActions() {
  for (const MenuPopup& popup : MainMenu()) {
    for (const MenuItem& item : popup.items) {
      if (item.command != 0) MakeAction(item.command, QString::fromUtf8(item.text));
    }
  }
  for (int command : kModeCommands) Action(command)->setCheckable(true);
  Action(cmd::kViewToolbar)->setCheckable(true);
  Action(cmd::kViewStatusBar)->setCheckable(true);

  // Every accelerator gets an enabled action, also those whose command does
  // nothing here: a key that no enabled action takes would reach the view
  // and become a practice character (F6 would be "u").
  std::map<int, QList<QKeySequence>> shortcuts;
  for (const Accelerator& accelerator : MainAccelerators()) {
    shortcuts[accelerator.command].append(QKeySequence(accelerator.keys));
  }
  for (const auto& [command, keys] : shortcuts) {
    QAction* action = MakeAction(command, CommandTooltip(command));
    action->setShortcuts(keys);
  }
}

void CMainFrame::CreateMenuKey() {
  // F10 alone opens the first menu for keyboard navigation, as on every
  // desktop; the view never sees it. Shift+F10 is another key and still asks
  // the view for its context menu.
  auto* menuKey = new QAction(this);
  menuKey->setShortcut(QKeySequence(Qt::Key_F10));
  menuKey->setShortcutContext(Qt::WindowShortcut);
  connect(menuKey, &QAction::triggered, this, &CMainFrame::OpenFirstMenu);
  addAction(menuKey);
}

void CMainFrame::OpenFirstMenu() {
  const QList<QAction*> menus = menuBar()->actions();
  if (!menus.isEmpty()) menuBar()->setActiveAction(menus.front());
}

void CMainFrame::CreateMenus() {
  const auto& popups = MainMenu();
  for (size_t p = 0; p < popups.size(); ++p) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popups[p].title));
    for (const MenuItem& item : popups[p].items) {
      if (item.command == 0) {
        menu->addSeparator();
        continue;
      }
      QAction* action = Action(item.command);
      if (action->isCheckable()) action->setChecked(item.checked);
      menu->addAction(action);
    }
    if (p == 1) m_practiceMenu = menu;
  }
  HandKeysBackOnEscape(*menuBar());
}

bool CMainFrame::CreateToolBar() {
  m_toolBar = new QToolBar(this);
  m_toolBar->setObjectName(QStringLiteral("ToolBar"));
  m_toolBar->setWindowTitle(CommandTooltip(cmd::kViewToolbar));
  m_toolBar->setIconSize(QSize(16, 15));
  m_toolBar->setMovable(true);
  m_toolBar->setFloatable(true);
  m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
  for (const ToolbarEntry& entry : MainToolbar()) {
    if (entry.command == 0) {
      m_toolBar->addSeparator();
      continue;
    }
    QAction* action = Action(entry.command);
    if (action == nullptr) return false;
    action->setIcon(QIcon(ToolbarImage(entry.image)));
    // Menus show check marks, as the menu resource has no pictures.
    action->setIconVisibleInMenu(false);
    m_toolBar->addAction(action);
  }
  addToolBar(Qt::TopToolBarArea, m_toolBar);
  connect(m_toolBar, &QToolBar::visibilityChanged, Action(cmd::kViewToolbar), &QAction::setChecked);
  Action(cmd::kViewToolbar)->setChecked(true);
  return true;
}

bool CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  // The message pane: prompts of menu items and toolbar buttons replace this
  // label while they show, and it comes back when they clear.
  bar->addWidget(new QLabel(LoadResString(res::kStringReady), bar), 1);
  for (int pane : kIndicatorPanes) {
    auto* label = new QLabel(bar);
    label->setObjectName(QStringLiteral("Indicator%1").arg(pane));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(LoadResString(pane)) + 12);
    bar->addPermanentWidget(label);
    m_indicators[pane] = label;
  }
  Action(cmd::kViewStatusBar)->setChecked(true);
  RefreshLockIndicators();
  return true;
}

void CMainFrame::RefreshLockIndicators() {
  ShowLockIndicators(QueryLockKeys());
}

void CMainFrame::ShowLockIndicators(const LockKeyState& locks) {
  const std::pair<int, bool> states[] = {
      {ind::kKana, locks.kana}, {ind::kCaps, locks.caps}, {ind::kNum, locks.num}, {ind::kScrl, locks.scroll}};
  for (const auto& [pane, on] : states) {
    QString text = on ? LoadResString(pane) : QString();
    if (m_indicators[pane]->text() != text) m_indicators[pane]->setText(text);
  }
}

QAction* CMainFrame::Action(int command) const {
  auto found = m_actions.find(command);
  return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::UpdateCaption() {
  QString docTitle = m_doc == nullptr ? QString() : QString::fromStdString(m_doc->GetTitle());
  setWindowTitle(docTitle.isEmpty() ? m_frameTitle : docTitle + QStringLiteral(" - ") + m_frameTitle);
}

void CMainFrame::SetMode(uint8_t m) {
  m_mode = static_cast<uint8_t>(m % 4 == 0 ? 1 : m % 4);
  // One action per mode command serves menu bar, context menu and toolbar,
  // so its checked state is the check mark and the pressed button at once.
  for (int i = 0; i < 3; ++i) Action(kModeCommands[i])->setChecked(m_mode == i + 1);
}

void CMainFrame::OnCommand(int command) {
  if (m_view != nullptr && m_view->OnCmdMsg(command)) return;
  if (OnDocumentCmdMsg(command)) return;
  if (OnFrameCmdMsg(command)) return;
  if (m_app != nullptr) m_app->OnCmdMsg(command);
}

bool CMainFrame::OnDocumentCmdMsg(int command) {
  switch (command) {
    case cmd::kFileSave:
    case cmd::kFileSaveAs:
    case cmd::kFileClose:
      // The practice text has no stored form: saving would only empty the
      // file it came from, so these commands do nothing.
      return true;
    default:
      return false;
  }
}

bool CMainFrame::OnFrameCmdMsg(int command) {
  switch (command) {
    case cmd::kFileInput:
      OnFileInput();
      return true;
    case cmd::kKeyboardInput:
      OnKeyboardInput();
      return true;
    case cmd::kRandom:
      OnRandom();
      return true;
    case cmd::kFileOpen:
      OnFileOpenText();
      return true;
    case cmd::kSettings:
      OnSettings();
      return true;
    case cmd::kViewToolbar:
      // The toolbar's visibilityChanged keeps the check mark.
      m_toolBar->setVisible(!m_toolBar->isVisible());
      return true;
    case cmd::kViewStatusBar:
      statusBar()->setVisible(!statusBar()->isVisible());
      Action(cmd::kViewStatusBar)->setChecked(statusBar()->isVisible());
      return true;
    case cmd::kNextPane:
    case cmd::kPrevPane:
      return true;  // the view is not split: nothing to move to
    default:
      return false;
  }
}

void CMainFrame::StartSendLoop() {
  m_tickGrid = SendTickGrid(Clock::now());
  m_tickTimer = new QTimer(this);
  m_tickTimer->setSingleShot(true);
  m_tickTimer->setTimerType(Qt::PreciseTimer);
  connect(m_tickTimer, &QTimer::timeout, this, &CMainFrame::OnSendTick);
  m_heardTimer = new QTimer(this);
  m_heardTimer->setSingleShot(true);
  m_heardTimer->setTimerType(Qt::PreciseTimer);
  connect(m_heardTimer, &QTimer::timeout, this, [this] { ShowHeardText(/*retry=*/true); });
  m_doc->SetTextObserver([this] { WakeSendLoop(); });
  m_sound.SetDeviceListener([this] { PostDeviceNews(); });
  WakeSendLoop();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
      (type == QEvent::WindowActivate && watched == this))
    RefreshLockIndicators();
  return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::SendTickDue() const {
  return m_tickTimer != nullptr && m_tickTimer->isActive();
}

void CMainFrame::WakeSendLoop() {
  if (m_tickTimer == nullptr || m_tickTimer->isActive() || !SendLoopCanSend(m_sound, m_doc)) return;
  const Clock::time_point now = Clock::now();
  m_tickDue = m_tickGrid.NextTick(now);
  m_tickTimer->start(CeilMilliseconds(m_tickDue - now));
}

void CMainFrame::OnSendTick() {
  // A single-shot timer is stopped before it fires, so the tick can be set
  // again from inside this one: inside the sounder's "Error@Write" box,
  // whose nested event loop runs here, sending goes on once the device is
  // back.
  m_tickGrid.Ran(m_tickDue);
  ++m_ticksRun;
  OnTimer(1);
  WakeSendLoop();
}

void CMainFrame::PostDeviceNews() {
  // Many reports before the frame looks count as one.
  if (m_deviceNewsPosted.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_deviceNewsPosted = false;
        WakeSendLoop();
        ShowHeardText();
      },
      Qt::QueuedConnection);
}

void CMainFrame::OnTimer(int /*timerId*/) {
  if (m_doc == nullptr) return;
  // A tick inside the "Error@Write" box of an earlier one: that one's
  // character, which a server that came back plays first, counts from here.
  NoteSentChar();
  FollowTextGeneration();
  m_sending = {m_doc->PlayPosition(), m_sound.SentSamples(), true};
  // The view is not repainted as a character is sent but as it is heard.
  SendLoopTick(m_sound, m_doc, {});
  NoteSentChar();
  ShowHeardText();
}

void CMainFrame::FollowTextGeneration() {
  if (m_doc->TextGeneration() == m_heardGeneration) return;
  m_heardText.Reset();
  m_heardGeneration = m_doc->TextGeneration();
}

void CMainFrame::NoteSentChar() {
  if (!m_sending.open) return;
  m_sending.open = false;
  if (m_doc->PlayPosition() != m_sending.played)
    m_heardText.Sent(m_doc->PlayPosition(), m_sending.firstSample, m_sound.SentSamples());
}

void CMainFrame::ShowHeardText(bool retry) {
  if (m_view == nullptr || m_doc == nullptr) return;
  // Inside the "Error@Write" box the character whose write failed is known
  // to the view before the next tick: a server that comes back plays it
  // before the device takes another.
  NoteSentChar();
  uint64_t heard = 0;
  if (!m_sound.HeardSamples(heard)) {
    m_view->ShowUpTo(CPellatonView::kAllPlayed);
    return;
  }
  FollowTextGeneration();
  m_view->ShowUpTo(m_heardText.Heard(heard));
  const uint64_t due = m_heardText.NextHeardAt();
  if (due <= heard) {
    m_heardTimer->stop();  // nothing left to show
    return;
  }
  const auto untilDue = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(due - heard) / kWaveSampleRate));
  int delay = std::max(1, CeilMilliseconds(untilDue));
  if (retry && heard == m_heardWhenSet)
    delay = std::max(delay, std::min(2 * m_heardDelay, kMaxHeardRetryMilliseconds));
  m_heardWhenSet = heard;
  m_heardDelay = delay;
  m_heardTimer->start(delay);
}

void CMainFrame::RepaintView() {
  if (m_view != nullptr) m_view->viewport()->update();
}

void CMainFrame::OnKeyboardInput() {
  SetMode(kKeyboardInputMode);
  m_doc->ClearText();
  RepaintView();
}

void CMainFrame::OnFileInput() {
  SetMode(kFileInputMode);
  BuildFileInputText(*m_doc);
  RepaintView();
}

void CMainFrame::OnRandom() {
  SetMode(kRandomMode);
  FillRandomText(*m_doc, m_random);
  RepaintView();
}

void CMainFrame::OnFileOpenText() {
  const QString chosen = GetOpenPracticeFileName(this);
  if (chosen.isEmpty()) return;
  // On failure the earlier file's bytes, the mode, the text and the caption
  // stay.
  if (!OpenPracticeFile(*m_doc, QFile::encodeName(chosen).toStdString(), /*namePath=*/false)) return;
  OnFileInput();
}

void CMainFrame::OnSettings() {
  CSettingsDlg dialog(this);
  m_random.GetConfig(&dialog.m_alphabet, &dialog.m_numbers, &dialog.m_spaces);
  dialog.m_speed = static_cast<int>(m_sound.GetSpeed());
  dialog.m_tone = static_cast<int>(m_sound.GetTone());
  if (dialog.DoModal() != CSettingsDlg::IDOK) return;
  m_sound.SetSpeed(static_cast<uint32_t>(dialog.m_speed));
  m_sound.SetTone(static_cast<uint32_t>(dialog.m_tone));
  m_random.Configure(dialog.m_alphabet, dialog.m_numbers, dialog.m_spaces);
  if (GetMode() == kRandomMode) OnRandom();
}
