#pragma once

// Turns SIGINT, SIGTERM and SIGHUP into a normal end of the event loop
// (QCoreApplication::quit), so that a program stopped from a terminal or by
// the session ends as if its window had been closed: the main frame is
// destroyed and saves its settings. Call once, after the application object
// exists. Returns false when the signals could not be hooked.
bool QuitOnTerminationSignals();
