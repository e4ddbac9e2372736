#pragma once

#include <string>

class CPellatonDoc;

// How loading a practice text file into the document went.
enum class PracticeFileLoad { kLoaded, kCannotOpen, kReadError };

// Opens path for reading and lets the document take up to 131,072 of its
// bytes as the source of file input, through a loading archive with a
// 4,096-byte buffer. The practice text is not touched. On kReadError, error
// says why, and the bytes of the earlier load stay as they were.
PracticeFileLoad LoadPracticeFile(CPellatonDoc& doc, const std::string& path, std::string& error);

// The document title for a file: its name without the last extension
// ("lesson.part.txt" gives "lesson.part"; a name without a dot is whole).
std::string PracticeFileTitle(const std::string& path);
