// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

class CMainFrame;
class CPellatonDoc;

// The application: builds the one document, main frame and view of the run
// and handles the application's commands (about, new, exit). The caller owns
// the QApplication, which must exist first.
class CSorvaneApp {
 public:
  CSorvaneApp();
  // Destroys the frame (which saves the settings) before the document.
  ~CSorvaneApp();
  CSorvaneApp(const CSorvaneApp&) = delete;
  CSorvaneApp& operator=(const CSorvaneApp&) = delete;

  // Builds the document, the frame and its window, then either titles the
  // document "無題" or, when file is not empty, loads the file's bytes as the
  // source of file input and titles the document after it; then shows the
  // window. Returns false, after telling the user, when the window or the
  // named file could not be opened.
  bool InitInstance(const std::string& file);

  // The application's command map: 57664 about, 57600 new, 57665 exit.
  bool OnCmdMsg(int command);
  void OnAppAbout();
  void OnFileNew();

  CMainFrame* MainFrame() const { return m_frame.get(); }
  CPellatonDoc* Document() const { return m_doc.get(); }

  // Installs Qt's Japanese translation, once, when it is there.
  static void LoadQtTranslation();

 private:
  std::unique_ptr<CPellatonDoc> m_doc;
  std::unique_ptr<CMainFrame> m_frame;
};

// Tells a user who started the program from a desktop with more than one file
// why no window opens: in a message box, in the window's language, since
// nobody sees standard error there. Needs the QApplication.
void ShowWindowLaunchError();

// A run of the window for the practice text file (empty for none): builds
// the application, shows the window and runs the event loop until the window
// is closed or SIGINT, SIGTERM or SIGHUP arrives, also while a box or dialog
// is open, while the sounder waits for the sound system at start, or before
// the loop has started. The settings are saved either way.
// The QApplication must exist. Returns the exit status: 0, or 1 when the
// window or the file could not be opened.
int RunSorvaneWindow(const std::string& file);
