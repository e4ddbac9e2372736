// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMenuBar;

// Makes one Escape in a menu of bar (opened by F10, Alt and its letter, or a
// click) close the menu and hand the keyboard back to the widget that had it
// before the menu opened, which then takes the next key. Without this the
// menu bar would keep the keyboard after the menu closed, with no title
// highlighted to say so, and swallow the next key. Call once the bar's menus
// exist; the bar owns what this installs.
void HandKeysBackOnEscape(QMenuBar& bar);
