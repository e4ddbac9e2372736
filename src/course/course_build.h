// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "course/course_folder.h"

struct CourseManifest;
struct CourseFile;

// How a course is built.
struct CourseBuildOptions {
  std::string out;     // the folder; made when missing
  uint32_t jobs = 1;   // files rendered at once, each in a child process
  uint32_t start = 1;  // the lesson (its place, from 1) the playlists and feed start at
};

// A file of the course as built: what made it and what it came to.
struct CourseEntry {
  const CourseFile* file = nullptr;
  std::string audio;  // its name in the folder
  std::string hash;   // of what made it (CourseFileHash)
  uint64_t bytes = 0;
  double seconds = 0;  // the audio's length
  // What the recording and its keys held when the build wrote them, by name.
  std::map<std::string, FileContent> contents;
};

// The hash of what makes a file: the program's release, the file's names
// and export options, its tags and the bytes of the text it reads. Hex.
std::string CourseFileHash(const CourseManifest& manifest, const CourseFile& file);

// Builds the course into options.out: renders every file whose recording,
// keys or record of what made it (in the folder's ".sorvane-course") are
// missing or stale, up to options.jobs at once, each as `sorvane --export`
// renders it, in a child process of its own, through the safe writer; then,
// once all are there, the playlists, the feed, the answer sheets, their keys
// and course.json, each only when what it holds changed or it no longer holds
// what the build wrote (their record is in ".sorvane-course" too). SIGINT, SIGTERM, SIGHUP and SIGPIPE stop
// the children (each drops the file it was making) and end the build with 128 + the signal before any
// playlist is written; the files finished stay, and the next build renders
// only the rest. Says on out what it rendered and on err what went wrong.
// Returns the exit status: 0 done, 1 a file could not be made, 128 + N
// stopped by signal N.
int BuildCourse(const CourseManifest& manifest, const CourseBuildOptions& options, std::ostream& out,
                std::ostream& err);

// The order of the playlists and the feed: the files of the lessons from
// the one at place start on, then those before it.
std::vector<size_t> CarouselOrder(const CourseManifest& manifest, uint32_t start);
