// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QFont;
class QRect;
class QString;

// Dialog templates place their controls in dialog units, which scale with the
// dialog's font: a horizontal unit is a quarter of the font's average letter
// width, a vertical unit an eighth of its height. Everything here needs a
// running QGuiApplication (font metrics and the font database).

// The font's base units, in pixels.
struct DialogBaseUnits {
  int x;  // average advance of the 52 letters A-Z a-z, rounded to the nearest pixel
  int y;  // font height (ascent plus descent)
};
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels, rounded to the nearest pixel (halves away from 0).
int DluToPixelsX(int x, const DialogBaseUnits& base);
int DluToPixelsY(int y, const DialogBaseUnits& base);

// A template rectangle to pixels. The corners are converted, not the size, so
// that controls placed edge to edge in units stay edge to edge in pixels.
QRect DluRectToPixels(int x, int y, int width, int height, const DialogBaseUnits& base);

// The font for a template's face name and point size. The Japanese system
// faces "ＭＳ Ｐゴシック" and "ＭＳ ゴシック" are replaced, when they are not
// installed, by an installed Japanese Gothic (IPA, then Noto CJK, then any
// face with Japanese glyphs), so that Japanese labels never land in a font
// without them. Other faces are taken as they are.
QFont DialogFont(const QString& family, int pointSize);

// Registers the same replacements with QFont::insertSubstitutions, so that a
// QFont naming those faces anywhere in the program finds Japanese glyphs.
// Runs once; later calls do nothing. DialogFont calls it.
void InstallDialogFontSubstitutions();
