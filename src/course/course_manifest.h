// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "course/course_ini.h"
#include "export/export_job.h"
#include "platform/files/audio_file.h"

// A speed of a course: the character speed and, for Farnsworth timing, the
// slower effective speed (0 for none), in words per minute.
struct CourseSpeed {
  uint32_t wpm = 0;
  uint32_t farnsworth = 0;
  bool operator==(const CourseSpeed&) const = default;
};

// One lesson of a course, in course order.
struct CourseLesson {
  uint32_t place = 0;  // from 1
  std::string kind;    // koch, words, abbreviations, calls, qso, random or file
  uint32_t koch = 0;   // the Koch lesson of kind koch
  std::string source;  // kind file: the practice text; kind words: the word list (empty: built in)
  std::string slug;    // in its files' names: "koch-10", "words", "lesson7"
  std::string title;   // "Koch lesson 10"
  std::vector<CourseSpeed> speeds;
};

// One file of a course, a lesson at one speed, and how it is rendered.
struct CourseFile {
  size_t lesson = 0;  // index into CourseManifest::lessons
  CourseSpeed speed;
  uint32_t track = 0;  // its place among all the files, from 1
  std::string stem;    // "05-koch-10-20wpm": the audio is stem + extension, the keys stem.vtt and stem.txt
  std::string title;   // the title tag: "Koch lesson 10, 20 WPM"
  // Its export, without the recording and keys, which the build names for
  // the folder it writes.
  ExportJob job;
  // Why the settings in force do not go together, found as they were set
  // (the course file's check says it); empty when they do.
  std::string planError;
  // The practice text or word list it reads, whose bytes go into its hash.
  std::string input;
};

// A course file read and checked: everything to build, nothing written.
struct CourseManifest {
  std::string path;    // the course file
  std::string folder;  // its folder, where the paths in it are read from
  std::string title;
  std::string author;
  std::string description;
  std::string baseUrl;    // of the feed's enclosures, ending in '/' (empty: no feed)
  std::string language;   // of the feed, "en" unless given
  std::string published;  // the first item's date, YYYY-MM-DD (empty: the date of the first build)
  AudioFormat format = AudioFormat::kMp3;
  std::string extension;  // ".mp3"
  std::vector<CourseLesson> lessons;
  std::vector<CourseFile> files;  // in course order: lesson, then its speeds as listed
};

// Reads and checks the course file at path: every setting by its export
// option's own check, every file's export as a whole (Validate), the files
// it names. Returns false with every mistake in
// message (up to 20, then a line saying there are more), in the order of
// their lines, each naming the file, the line and the key (or the
// "[section]"): "course.ini:12: tone: --tone takes hertz ...". One mistake a
// line, each as the program says it ("sorvane: course.ini:12: ...\n"). A mistake that makes others (options
// that do not go together, beside one that is wrong by itself) is said
// alone.
bool LoadCourse(const std::string& path, CourseManifest& manifest, std::string& message);

// The same from the text of a course file said to be at path (for tests).
bool ParseCourse(const std::string& path, const std::string& text, CourseManifest& manifest,
                 std::string& message);

// "20wpm" or "15wpm-f10", zero-padded to digits.
std::string SpeedLabel(const CourseSpeed& speed, int digits = 0);
// "20 WPM" or "15/10 WPM".
std::string CourseSpeedText(const CourseSpeed& speed);
