// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Guards the construction of the QApplication of a window launch. When no
// display can be reached (no DISPLAY or WAYLAND_DISPLAY, or a server that
// does not answer), Qt ends the process with abort() and a core dump after
// several lines of its own; with a DisplayCheck alive, the process prints one
// line instead ("sorvane: cannot open the window: ...") and ends with status 1.
// Qt's messages of a start that works are printed as they come. Live only
// around the constructor: while it lives it replaces Qt's message handler.
class DisplayCheck {
 public:
  DisplayCheck();
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;
};
