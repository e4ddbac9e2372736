// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class CPellatonDoc;
struct ExportJob;
struct PracticeTiming;

// Replaces doc's text with the material line asks for (--words, its list,
// --abbreviations, --calls, --qso), drawn after line's seed when it gives
// one, else by chance, and limited to the characters of --koch N when
// given. Words are parted by spaces, a contact's overs by line ends. There
// are about --count characters (1,000 by default; the last word or contact
// whole) or, with --minutes, as many words or contacts as it takes for the
// recording at timing to last that long (PracticeMeter): the last word is
// whole, and a contact that does not fit is cut after the over that reaches
// the minutes, which then closes it with SK. Returns why the text cannot be
// made, or "".
std::string FillPracticeMaterial(const ExportJob& job, const PracticeTiming& timing, CPellatonDoc& doc);
