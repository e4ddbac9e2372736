#pragma once

// Turns SIGINT, SIGTERM and SIGHUP into a normal end of the event loop
// (QCoreApplication::quit), so that a program stopped from a terminal or by
// the session ends as if its window had been closed: the main frame is
// destroyed and saves its settings. Call once, after the application object
// exists. Returns false when the signals could not be hooked.
bool QuitOnTerminationSignals();

// For a run without a window: on SIGINT, SIGTERM or SIGHUP removes the file
// named by the last SetFileToRemoveOnSignal (when there is one) and ends the
// process at once with status 128 + the signal's number.
void ExitOnTerminationSignals();
// The file the handler removes; null or "" for none. The name is copied.
void SetFileToRemoveOnSignal(const char* path);
