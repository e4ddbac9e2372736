// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_frame.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QTimerEvent>
#include <QToolBar>

#include "app/pellaton_view.h"
#include "app/send_loop.h"
#include "app/sorvane_app.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/lock_keys.h"
#include "platform/ui/menu_keys.h"
#include "platform/ui/message_box.h"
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

constexpr int kSendTimerMilliseconds = 7;
constexpr int kLockPollMilliseconds = 250;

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
  setWindowIcon(AppIcon());
  LoadSettings(m_sound, m_random);
}

CMainFrame::~CMainFrame() {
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
  m_sendTimer = startTimer(kSendTimerMilliseconds, Qt::PreciseTimer);
  m_lockTimer = startTimer(kLockPollMilliseconds, Qt::CoarseTimer);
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
  const LockKeyState locks = QueryLockKeys();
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

void CMainFrame::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_sendTimer) {
    // The tick runs from a posted event, not from the timer's: Qt delivers
    // no event of a timer inside the handling of its last one, so inside
    // the sounder's "Error@Write" box (a nested event loop that a tick runs)
    // this timer would stop, and sending could not go on when the device is
    // back. One tick waits at a time.
    if (m_tickPosted) return;
    m_tickPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_tickPosted = false;
          OnTimer(1);
        },
        Qt::QueuedConnection);
  } else if (event->timerId() == m_lockTimer) {
    RefreshLockIndicators();
  } else {
    QMainWindow::timerEvent(event);
  }
}

void CMainFrame::OnTimer(int /*timerId*/) {
  if (m_doc == nullptr) return;
  // A tick inside the "Error@Write" box of an earlier one: that one's
  // character, which a server that came back plays first, counts from here.
  NoteSentChar();
  if (m_doc->TextGeneration() != m_heardGeneration) {
    m_heardText.Reset();
    m_heardGeneration = m_doc->TextGeneration();
  }
  m_sending = {m_doc->PlayPosition(), m_sound.SentSamples(), true};
  // The view is not repainted as a character is sent but as it is heard,
  // which ShowHeardText checks on every tick.
  SendLoopTick(m_sound, m_doc, {});
  NoteSentChar();
  ShowHeardText();
}

void CMainFrame::NoteSentChar() {
  if (!m_sending.open) return;
  m_sending.open = false;
  if (m_doc->PlayPosition() != m_sending.played)
    m_heardText.Sent(m_doc->PlayPosition(), m_sending.firstSample, m_sound.SentSamples());
}

void CMainFrame::ShowHeardText() {
  if (m_view == nullptr) return;
  uint64_t heardSamples = 0;
  if (!m_sound.HeardSamples(heardSamples)) {
    m_view->ShowUpTo(CPellatonView::kAllPlayed);
    return;
  }
  m_view->ShowUpTo(m_heardText.Heard(heardSamples));
  // A character due to sound before the next tick is looked at when it is
  // due, so that it shows then and not up to a tick later.
  const uint64_t due = m_heardText.NextHeardAt();
  if (due <= heardSamples || m_heardCheckDue) return;
  const uint64_t milliseconds = ((due - heardSamples) * 1000 + kWaveSampleRate - 1) / kWaveSampleRate;
  if (milliseconds >= static_cast<uint64_t>(kSendTimerMilliseconds)) return;
  m_heardCheckDue = true;
  QTimer::singleShot(static_cast<int>(milliseconds), Qt::PreciseTimer, this, [this] {
    m_heardCheckDue = false;
    ShowHeardText();
  });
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
