// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class CMorseSound;
class CPellatonDoc;

// One tick of the send loop, run by the main frame's 7 ms timer: when the
// sounder has finished the buffer it played last, the next character of the
// practice text goes to it and the view is asked to repaint, so that the
// character shows as soon as it sounds. The very first character of the run
// goes out whatever IsBusy answers. A tick that arrives while an earlier tick
// is still running (inside the sounder's "Error@Write" box, whose nested
// event loop runs the timer) sends only once the sounder answers 0: a sound
// server that came back has taken the buffer whose write failed, and sending
// goes on while the box is still open.
// doc may be null (no active document): the tick then does nothing.
void SendLoopTick(CMorseSound& sound, CPellatonDoc* doc, const std::function<void()>& repaint);

// The process-wide first-send flag: 1 until the first character of the run
// has been handed to the sounder, then 0 for good.
int FirstSendFlag();
// Sets the flag back to 1; for tests that start a fresh run in one process.
void ResetFirstSendFlagForTesting();
