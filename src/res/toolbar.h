// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

class QIcon;
class QPixmap;

// The main toolbar (128) as data, and the program's images. The images are
// compiled in; a missing one yields a null pixmap or an empty icon.

struct ToolbarEntry {
  int command;  // 0: a separator
  int image;    // index of the button's image in the toolbar strip, -1 for a separator
};

// The eight entries in toolbar order. Lives for the whole program.
const std::vector<ToolbarEntry>& MainToolbar();

// Image `index` (0 to 5) of the 96 x 15 toolbar strip, 16 x 15 pixels; a null
// pixmap for any other index.
QPixmap ToolbarImage(int index);

// Icon 128, the application's, in 32 x 32 and 16 x 16.
QIcon AppIcon();

// Icon 129, a document page, in 32 x 32 and 16 x 16. Nothing shows it.
QIcon DocumentIcon();
