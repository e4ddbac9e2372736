// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class CPellatonDoc;
class CRandomText;

// The texts the practice modes send, built the same way by the window and by
// the WAV export.

// How many characters one fill of random practice holds.
inline constexpr int kRandomFillLength = 1000;

// Replaces the practice text with the text of file input: a space, then the
// practice characters of the bytes loaded last.
void BuildFileInputText(CPellatonDoc& doc);

// Replaces the practice text with one fill of random practice: count
// characters, as far as the text holds them.
void FillRandomText(CPellatonDoc& doc, CRandomText& random, int count = kRandomFillLength);

// How loading a practice text file into the document went.
enum class PracticeFileLoad { kLoaded, kCannotOpen, kReadError };

// Opens path for reading and lets the document take up to 131,072 of its
// bytes as the source of file input, through a loading archive with a
// 4,096-byte buffer. The practice text is not touched. On kReadError, error
// says why, and the bytes of the earlier load stay as they were.
PracticeFileLoad LoadPracticeFile(CPellatonDoc& doc, const std::string& path, std::string& error);
// The same for a file or any readable stream (BinaryFile::OpenReadStream):
// for the command line, where a FIFO or "<(command)" is what the user gives.
PracticeFileLoad LoadPracticeStream(CPellatonDoc& doc, const std::string& path, std::string& error);
// The same from standard input (kCannotOpen when it is closed); waits for its
// end or for 131,072 bytes.
PracticeFileLoad LoadPracticeStandardInput(CPellatonDoc& doc, std::string& error);

// The window's way to open a practice text file: loads it, titles the
// document after it and returns true; or tells the user in a message box why
// it could not ("ファイルをオープンできません." or a read error, with the path
// when namePath is set) and returns false with the document as it was.
bool OpenPracticeFile(CPellatonDoc& doc, const std::string& path, bool namePath);

// The document title for a file: its name without the last extension
// ("lesson.part.txt" gives "lesson.part"; a name without a dot is whole).
std::string PracticeFileTitle(const std::string& path);
