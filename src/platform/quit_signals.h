#pragma once

#include <signal.h>

// Turns SIGINT, SIGTERM and SIGHUP into a normal end of the event loop
// (QCoreApplication::quit), so that a program stopped from a terminal or by
// the session ends as if its window had been closed: the main frame is
// destroyed and saves its settings. Call once, after the application object
// exists. Returns false when the signals could not be hooked.
bool QuitOnTerminationSignals();

// For a run without a window: on SIGINT, SIGTERM or SIGHUP removes the file
// named by the last SetFileToRemoveOnSignal (when there is one) and ends the
// process at once with status 128 + the signal's number. SIGXFSZ is ignored,
// so that a write past the file-size limit fails with EFBIG and is reported
// like any other write error instead of killing the process.
void ExitOnTerminationSignals();
// The file the handler removes: name in the folder open as descriptor folder,
// which must stay open while it is set; -1 or null for none. The name is
// copied.
void SetFileToRemoveOnSignal(int folder, const char* name);

// While it lives, SIGINT, SIGTERM and SIGHUP wait; they are delivered when it
// goes. For steps that a stop must not cut in two.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t m_previous;
};
