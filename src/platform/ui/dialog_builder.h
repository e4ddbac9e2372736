// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>

class QDialog;
class QIcon;
class QWidget;
struct DialogTemplate;

// Lays dialog out from its template: caption, a fixed size and a modal frame
// with caption and close box, the template's font (Japanese system faces
// replaced by installed ones), and one child widget per control at its
// template rectangle converted with that font's dialog units. Template order
// is the Tab order; controls that are no tab stop can still take the focus by
// a click or by the arrow keys, which move it among the controls of a group
// (as a classic dialog does; an automatic radio button is checked as it gets
// the focus), but never by Tab. The first tab stop gets the focus. The push
// button with the focus takes Enter, and the default push button whenever no
// push button has the focus. Icon controls show icon at 32 x 32. Push buttons
// are wired to nothing: the dialog decides what OK and Cancel do. Returns the widgets of the controls that
// have an id (id > 0), by id; the dialog owns them.
std::map<int, QWidget*> BuildDialog(QDialog& dialog, const DialogTemplate& layout, const QIcon& icon);
