// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// The main menu bar (menu 128) as data. The frame builds its menu bar from it;
// its second popup is also the view's context menu, and its last item opens
// the settings dialog.

struct MenuItem {
  int command;       // 0: a separator
  const char* text;  // UTF-8, with "&" before the access key and "\t" before a shortcut; null for a separator
  bool checked;      // the check mark the resource gives the item before the frame sets the mode
};

struct MenuPopup {
  const char* title;  // UTF-8, with "&" before the access key
  std::vector<MenuItem> items;
};

// The four popups in menu-bar order. Lives for the whole program.
const std::vector<MenuPopup>& MainMenu();
