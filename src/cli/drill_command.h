// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>

struct CommandLine;

// --drill: plays the characters of the Koch lesson one at a time through the
// live sound device, reads the learner's key for each from input (a
// terminal, put in raw mode and restored however the drill ends), says on
// out whether it was right and how long it took, from the end of the
// character's last mark as the device's heard clock has it to the key
// press. --count new characters are played; those answered wrongly or slowly
// come back within the drill besides (learn/drill_plan.h). Escape, Ctrl+C
// and Ctrl+D (keys, on the raw terminal) end it early; at the end it prints
// each character's accuracy and median reaction time and adds the drill to
// the history unless --no-history. SIGINT, SIGTERM and SIGHUP stop it, and a
// sound device that stops playing ends it: then nothing is kept. Returns 0
// done, 1 no sound device, or it stopped playing, or the history could not
// be written, 2 input is not a terminal, 128+N stopped by signal N.
int RunDrill(const CommandLine& line, int input, std::ostream& out, std::ostream& err);
