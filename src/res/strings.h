// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The string table. A command's entry reads "prompt\ntooltip": the prompt
// goes to the status bar's message pane while the command's menu item is
// highlighted or its toolbar button is under the pointer, the tooltip over
// the button. Other entries (the application name, "ready", the indicator
// texts, the system-menu prompts) are plain texts.

// The whole entry of `id`; an empty string when the table has none.
QString LoadResString(int id);

// The part of the entry before the first newline (the whole entry when it has
// none); empty when the table has no entry.
QString CommandPrompt(int id);

// The part of the entry after the first newline; empty when the entry has no
// newline or the table has no entry.
QString CommandTooltip(int id);

// The document string (entry 128), split into its seven fields.
struct DocString {
  QString windowTitle;    // the frame's title until its creation sets its own
  QString docName;        // empty: new documents get the untitled name
  QString fileNewName;    // shown by nothing: there is only one template
  QString filterName;     // empty: no file filter of the document's own
  QString filterExt;      // empty
  QString regFileTypeId;  // nothing registers a file type
  QString regFileTypeName;
};
const DocString& MainDocString();
