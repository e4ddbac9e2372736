// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <signal.h>

#include "platform/process/stop_signals.h"

// Turns SIGINT, SIGTERM and SIGHUP into a normal end of the window, so that a
// program stopped from a terminal or by the session ends as if its window had
// been closed: the main frame is destroyed and saves its settings. A modal
// box or dialog that is open is cancelled, every running event loop ends
// (the main one and those of boxes and dialogs), and a loop started after
// that returns at once. A signal that arrives before the main loop has
// started is kept: QuitRequested() then says not to start it. Call at the
// start of each run of the window, after the application object exists.
// Returns false when the signals could not be hooked.
bool QuitOnTerminationSignals();
// True once one of the signals has arrived, also before any event loop has
// run (the handler sets it): work that keeps the user-interface thread from
// its loop, such as waiting for the sound system at start, asks this to give
// up early.
bool QuitRequested();
