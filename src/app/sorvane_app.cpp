// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sorvane_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "app/pellaton_view.h"
#include "platform/audio/wave_out.h"
#include "platform/process/quit_signals.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_box_window.h"
#include "res/command_ids.h"
#include "res/strings.h"
#include "res/version.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"

namespace {

const char kUntitled[] = "無題";

}  // namespace

CSorvaneApp::CSorvaneApp() {
  // No display name: Qt would append it to the caption of every dialog and
  // message box, which carry their own captions exactly.
  QApplication::setApplicationName(LoadResString(res::kStringAppName));
  QApplication::setApplicationVersion(QString::fromLatin1(kSorvaneRelease));
  QApplication::setDesktopFileName(QString::fromLatin1(kSorvaneAppId));
  LoadQtTranslation();
  UseMessageBoxWindows();
}

void CSorvaneApp::LoadQtTranslation() {
  // Qt's own dialogs and buttons (the open dialog above all) speak the
  // program's language. Without the translation they stay English.
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

CSorvaneApp::~CSorvaneApp() {
  m_frame.reset();
  m_doc.reset();
}

bool CSorvaneApp::InitInstance(const std::string& file) {
  m_doc = std::make_unique<CPellatonDoc>();
  m_frame = std::make_unique<CMainFrame>(this);
  if (!m_frame->OnCreate(m_doc.get())) {
    ShowMessageBox("空のドキュメントの作成に失敗しました。");
    return false;
  }
  if (file.empty()) {
    m_doc->SetTitle(kUntitled);
    m_doc->OnNewDocument();
  } else if (!OpenPracticeFile(*m_doc, file, /*namePath=*/true)) {
    return false;
  }
  m_frame->GetActiveView()->OnInitialUpdate();
  m_frame->show();
  return true;
}

bool CSorvaneApp::OnCmdMsg(int command) {
  switch (command) {
    case cmd::kAppAbout:
      OnAppAbout();
      return true;
    case cmd::kFileNew:
      OnFileNew();
      return true;
    case cmd::kAppExit:
      m_frame->close();
      return true;
    default:
      return false;
  }
}

void CSorvaneApp::OnAppAbout() {
  CAboutDlg about(m_frame.get());
  about.DoModal();
}

void CSorvaneApp::OnFileNew() {
  // The one document is reused: only its title changes; the practice text
  // and its play position stay, so sending goes on.
  m_doc->SetTitle(kUntitled);
  m_doc->OnNewDocument();
  m_frame->GetActiveView()->OnInitialUpdate();
}

void ShowWindowLaunchError() {
  UseMessageBoxWindows();
  ShowMessageBox("ファイルは1つしか開けません.\n\n使い方: sorvane [ファイル]");
}

int RunSorvaneWindow(const std::string& file) {
  QuitOnTerminationSignals();
  // A signal while the sounder waits for the sound system at start ends
  // that wait; the run then ends as below.
  SetWaveOutStopWaiting(&QuitRequested);
  struct StopWaitingReset {
    ~StopWaitingReset() { SetWaveOutStopWaiting({}); }
  } stopWaitingReset;
  CSorvaneApp app;
  // A signal while a box of the start-up was open ("Error.." from the
  // sounder, a file that cannot be opened) has ended that box; the loop is
  // not started then, and the frame goes at once.
  if (!app.InitInstance(file)) return 1;
  return QuitRequested() ? 0 : QApplication::exec();
}  // the frame goes here and saves the settings
