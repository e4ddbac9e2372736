// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A run of the lesson window in the desktop's language: shows it and runs the
// event loop until it is closed or SIGINT, SIGTERM or SIGHUP arrives. The
// QApplication must exist. Returns the exit status.
int RunLessonWindow();
