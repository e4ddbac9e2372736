// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <signal.h>

// For a run without a window: on SIGINT, SIGTERM, SIGHUP or SIGPIPE (the
// reader of standard output went away) removes the file named by the last
// SetFileToRemoveOnSignal (when there is one), wipes the terminal line named
// by ClearLineOnSignal, and ends the process at once with status 128 + the
// signal's number. SIGXFSZ is ignored,
// so that a write past the file-size limit fails with EFBIG and is reported
// like any other write error instead of killing the process.
void ExitOnTerminationSignals();
// For the last step of an export, once every file is complete: SIGINT,
// SIGTERM and SIGHUP are ignored from here on (one already waiting is
// dropped), so that the files are put in place and the export ends as a
// success rather than stopping with all its work done.
void FinishDespiteStops();
// The file the handler removes: name in the folder open as descriptor folder,
// which must stay open while it is set; -1 or null for none. The name is
// copied.
void SetFileToRemoveOnSignal(int folder, const char* name);
// The descriptor of a terminal whose current line (a progress line) the
// handler wipes; -1 for none.
void ClearLineOnSignal(int fd);

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE wait; they are delivered when it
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
