// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <vector>

// A dialog template as data: where each control stands, in dialog units
// (platform/dialog_units.h turns them into pixels with the dialog's font).
// Controls are listed in template order, which is also the Tab order. The
// dialogs' own templates live with their resources; BuildDialog
// (platform/dialog_builder.h) makes the widgets.

struct DialogControl {
  int id;  // -1: a control that nobody addresses
  enum class Kind { Icon, Static, DefPushButton, PushButton, GroupBox, AutoRadio, AutoCheck, ListBox } kind;
  QString text;  // the label, "&" before an access key; empty for an icon (the application icon) or a list
  int x, y, width, height;  // dialog units
  bool tabStop;
  bool group;  // starts a group of controls
};

struct DialogTemplate {
  QString caption;
  int width, height;  // dialog units of the client area
  QString fontFamily;
  int pointSize;
  std::vector<DialogControl> controls;
};
