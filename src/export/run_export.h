// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "render/audio_export.h"
#include "render/practice_stream.h"

class CPellatonDoc;
struct ExportJob;
struct LessonRecord;

// What an export tells its caller as it goes.
struct ExportReport {
  // A line for the user, worded without the program's name ("skipped 3
  // ..."), said as soon as it is known; usage is true when the options asked
  // for something that cannot be (the caller says where help is).
  std::function<void(const std::string& text, bool usage)> say;
  // Called after every character with the characters rendered so far and
  // in all, and the bytes written so far; null for none.
  std::function<void(uint32_t done, uint32_t total, uint64_t bytes)> progress;
  // Once the files are in place: the text of generated practice as its
  // answer key has it (prosigns in braces, line ends), empty for a practice
  // text file. The caller decides whether the learner may see it.
  std::string generatedText;

  void Say(const std::string& text, bool usage = false);
};

// The text of an export and how it sounds, made ready to render: into its
// files (RunExport) or into any other PracticeSink, such as the live sound
// device.
struct PreparedExport {
  std::unique_ptr<CPellatonDoc> doc;
  ExportRequest request;  // format, timing at the speed in force, tone, progress
  std::string generatedText;
};

// Makes job's practice text (read, generated, repeated) at the speed and
// tone given or saved (the settings file is only read). Returns the exit
// status: 0 ready; 1 the text file cannot be read, is no text or holds
// nothing to send; 2 what was asked for cannot be made (said on report).
int PrepareExport(const ExportJob& job, ExportReport& report, PreparedExport& prepared);

// Where the prepared text of job is cut into chapters and how long each is,
// from a measuring run that writes nothing.
ChapterPlan PlanExport(const ExportJob& job, const PreparedExport& prepared);

// Renders the prepared text of job, as planned, into output: a set of files
// (RunExport), or any other, such as the live sound device. The render
// starts at the text's play position; it can be run once. False, with the
// reason in error, when output failed.
bool RenderExport(const ExportJob& job, PreparedExport& prepared, const ChapterPlan& plan,
                  ChapterOutput& output, std::string& error);

// Carries out job: renders its text into its recording, or into OUT-01.ext,
// OUT-02.ext, ... with chapters, and its answer keys. A measuring run works
// out every file's length before anything is opened; a file too long for
// its format, a key that is the practice text or two names of one file are
// refused then, and nothing is written. The files are put in place together
// once all are complete; the practice text file is never written. While it
// writes, SIGINT, SIGTERM, SIGHUP and SIGPIPE drop the unfinished files and
// end the process with 128 + the signal. Returns the exit status: 0 done, 1
// a file could not be read or written (or espeak-ng's data is missing), 2
// the practice asked for cannot be made or espeak-ng has no such voice.
int RunExport(const ExportJob& job, ExportReport& report);

// True when job's files carry tags: every export but the classic 8-bit
// WAV, which stays the window's waveform, untagged, unless given a title.
bool WantsTags(const ExportJob& job);

// The marks' raised-cosine edges in milliseconds: as given, else 5, which
// keeps the clicks of hard keying out of every file but the 8-bit WAV, and 0
// there: the window's waveform, byte for byte.
double EdgeMilliseconds(const ExportJob& job);

// The lesson's record an export writes with its key, from what job asks for
// at speed (in job's unit).
LessonRecord LessonOfExport(const ExportJob& job, uint32_t speed);
