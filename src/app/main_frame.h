// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "app/heard_text.h"
#include "app/send_loop.h"
#include "platform/ui/lock_keys.h"
#include "sound/morse_sound.h"
#include "text/random_text.h"

class CPellatonDoc;
class CPellatonView;
class CSorvaneApp;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

// The practice modes. The frame holds one of them and shows it by a check
// mark in the 環境 menu and a pressed toolbar button.
enum PracticeMode : uint8_t { kKeyboardInputMode = 1, kFileInputMode = 2, kRandomMode = 3 };

// The main window. It owns the sounder, the random generator, the practice
// mode, the toolbar and the status bar; a 7 ms tick drives the send loop.
// The tick runs only while it can send (SendLoopCanSend) and sleeps
// otherwise; a change of the text and the sounder's device (its done bit)
// wake it, and it wakes on the same 7 ms grid (SendTickGrid). A character is
// shown when the device's heard clock says its first sample sounds, checked
// by a one-shot timer set for when that is due: with nothing to send and
// nothing to show, the window does not wake at all.
// Construction loads the settings file into the sounder and the generator,
// destruction saves them back. Every command of the menu, the toolbar, the
// accelerators and the context menu arrives at OnCommand.
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(CSorvaneApp* app = nullptr);
  // Saves the settings first, while the sounder and the generator still hold
  // this run's values.
  ~CMainFrame() override;

  // Creates the window's parts for doc: the view, the toolbar, the status bar,
  // the title, keyboard mode and the timer. Returns false when a part could
  // not be made.
  bool OnCreate(CPellatonDoc* doc);

  // Selects mode m modulo 4 (0 selects keyboard input) and shows it.
  void SetMode(uint8_t m);
  uint8_t GetMode() const { return m_mode; }

  // Offers command to the view, the document, this frame and the
  // application, in that order; the first that handles it runs it.
  void OnCommand(int command);

  // One tick of the send loop; then the view shows what has been heard.
  void OnTimer(int timerId);

  // For tests: whether a tick is due (the loop is awake), how many ticks ran,
  // and the grid they ran on.
  bool SendTickDue() const;
  uint64_t SendTicksRun() const { return m_ticksRun; }
  const SendTickGrid& TickGrid() const { return m_tickGrid; }

  // Practice commands.
  void OnKeyboardInput();
  void OnFileInput();
  void OnRandom();
  void OnFileOpenText();
  void OnSettings();

  CPellatonDoc* GetActiveDocument() const { return m_doc; }
  CPellatonView* GetActiveView() const { return m_view; }
  CMorseSound& Sound() { return m_sound; }
  // The 環境 popup of the menu bar, which is also the view's context menu.
  QMenu* PracticeMenu() const { return m_practiceMenu; }
  // The one action of a command id, shared by menu, toolbar and shortcut;
  // null for an id the frame does not know.
  QAction* Action(int command) const;
  QToolBar* ToolBar() const { return m_toolBar; }
  // Rebuilds the caption "document title - frame title".
  void UpdateCaption();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* MakeAction(int command, const QString& text);
  void CreateActions();
  void CreateMenus();
  void CreateMenuKey();
  // Opens the menu bar's first menu, as F10 does.
  void OpenFirstMenu();
  bool CreateToolBar();
  bool CreateStatusBar();
  void RefreshLockIndicators();
  void ShowLockIndicators(const LockKeyState& locks);
  bool OnFrameCmdMsg(int command);
  bool OnDocumentCmdMsg(int command);
  void RepaintView();
  // Starts the send loop's grid and what wakes it.
  void StartSendLoop();
  // Sets the tick for the next point of its grid when a tick could send;
  // otherwise the loop sleeps.
  void WakeSendLoop();
  void OnSendTick();
  // Called on the device's thread; the frame looks again on its own.
  void PostDeviceNews();
  // Tells the view how much of the text to show: the characters heard, when
  // the sound device can tell, otherwise all that were sent; and sets a
  // one-shot timer for when the next character is due to be heard. retry:
  // that timer fired, so a clock that has not moved since means the
  // prediction did not hold.
  void ShowHeardText(bool retry = false);
  // Forgets the characters of a text that was cleared since.
  void FollowTextGeneration();
  // Tells m_heardText about the character the current tick sent, once.
  void NoteSentChar();

  CMorseSound m_sound;
  HeardText m_heardText;
  uint64_t m_heardGeneration = 0;
  QTimer* m_heardTimer = nullptr;
  // What the heard clock said when m_heardTimer was set, and its delay.
  uint64_t m_heardWhenSet = 0;
  int m_heardDelay = 0;
  // The tick that is sending: where the text and the stream stood before it,
  // and whether its character is still to be noted.
  struct Sending {
    uint32_t played = 0;
    uint64_t firstSample = 0;
    bool open = false;
  } m_sending;
  CRandomText m_random;
  uint8_t m_mode = 0;
  CSorvaneApp* m_app;
  CPellatonDoc* m_doc = nullptr;
  CPellatonView* m_view = nullptr;
  QToolBar* m_toolBar = nullptr;
  QMenu* m_practiceMenu = nullptr;
  std::map<int, QLabel*> m_indicators;
  std::unique_ptr<LockKeyWatcher> m_lockKeyWatcher;
  std::map<int, QAction*> m_actions;
  QString m_frameTitle;
  SendTickGrid m_tickGrid;
  QTimer* m_tickTimer = nullptr;
  SendTickGrid::Clock::time_point m_tickDue{};
  uint64_t m_ticksRun = 0;
  std::atomic<bool> m_deviceNewsPosted{false};
};
