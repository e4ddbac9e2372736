// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class CMorseSound;
class CRandomText;

// The four settings that last from one run to the next, kept in a file of
// exactly four bytes: the speed (units per second), the tone in hertz as a
// 16-bit number low byte first, and the random-mode flags (bit 0 alphabet,
// bit 1 numbers, bit 2 spaces). There is no settings object: the values live
// in the sounder and the random generator, and these calls move them between
// those two and the file. Neither reports anything to the user: a missing,
// short or unreadable file gives the defaults, and a file that cannot be
// written keeps its old content.

// $XDG_CONFIG_HOME/Sorvane.ini, or $HOME/.config/Sorvane.ini when
// XDG_CONFIG_HOME is unset, empty or not an absolute path. Empty when neither
// gives a folder; then nothing is loaded or saved.
std::string SettingsFilePath();

// Applies the file's speed, tone and flags, in that order. Without a readable
// file of at least four bytes only the speed changes, to 7; the tone and the
// flags keep what the two objects hold. A speed byte below
// CMorseSound::kMinSpeed loads as kMinSpeed. Bytes after the fourth are
// ignored.
void LoadSettings(CMorseSound& sound, CRandomText& random);

// Writes the four bytes of the current values (the low eight bits of the
// speed, the low 16 of the tone), creating the folder when missing. The file
// is written as a create-or-truncate write would: a file the user may not
// write is left alone, a symbolic link is written through (creating its
// target), mode and owner are kept. When the write fails, the old bytes stay
// whole. A FIFO, device, socket or folder in the file's place is left alone
// at once; nothing here blocks.
void SaveSettings(const CMorseSound& sound, const CRandomText& random);
