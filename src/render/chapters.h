// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/audio_file.h"
#include "platform/files/output_file.h"
#include "render/answer_key.h"
#include "render/practice_stream.h"

// The name of chapter index (from 0) of count for the output path:
// "lesson.mp3" gives "lesson-01.mp3", "lesson-02.mp3", ... (three digits from
// 100 chapters on); a name without an extension gets the number at its end.
// One chapter keeps the path as it is.
std::string ChapterPath(const std::string& path, size_t index, size_t count);

// The regular files named as chapters of path ("lesson-01.mp3", ... in two,
// three or four digits, each run of numbers up to its first gap) that a set
// of count chapters does not write: what an earlier, longer export left.
std::vector<std::string> OldChapterExtras(const std::string& path, size_t count);

// "the lesson is not recorded beside the answer key ...": a warning.
std::string SidecarWarning(const std::string& keyPath, const std::string& why);

// The files of an export, one per chapter, each opened when the stream
// reaches it and made ready (OutputFile::Prepare) once complete; Commit puts
// the whole set in place at the end, so that a failure or a stop leaves the
// old set as it was. With a key, each chapter gets its own, named as the
// chapter is ("key.vtt" gives "key-01.vtt", ...).
class ChapterFiles final : public ChapterOutput {
 public:
  struct Setup {
    std::string path;  // OUT
    AudioFormat format = AudioFormat::kWav;
    OutputOptions output;
    AudioFileOptions file;  // tags are set for each chapter when withTags
    bool withTags = false;
    std::string title;
    std::string keyPath;  // the --key of the whole recording, empty for none
    KeyFormat keyFormat = KeyFormat::kText;
    // The lesson's parameters for each key: a NOTE in a WebVTT key, else a
    // sidecar beside it (LessonSidecarPath); empty for none.
    std::string lessonNote;
    // A course's file: the album and track tags in place of the chapters',
    // and a plain-text key (.txt) made beside the key above; empty for none.
    std::string album;
    std::string trackNumber;
    std::string plainKeyPath;
  };
  ChapterFiles(Setup setup, size_t chapters);

  AudioFileWriter* Open(size_t index, uint64_t samples, std::string& error) override;
  // Makes the chapter and its key ready to be put in place.
  bool Close(size_t index, const std::vector<KeyCue>& cues, const std::string& text,
             std::string& error) override;
  std::string WriteError(size_t index) const override;
  uint64_t BytesWritten() const override;

  // Puts every chapter and key in place, then removes what an earlier,
  // longer set left beside them (never the practice text), naming the files
  // removed in removed. False, with the reason in error, when one could not
  // be put in place.
  bool Commit(std::string& error, std::vector<std::string>& removed);
  // Why a key's lesson file (Setup::lessonNote) was not written, one a file.
  const std::vector<std::string>& SidecarWarnings() const { return m_sidecarWarnings; }
  // True when it was a key that could not be made ready, once its chapter's
  // audio was.
  bool KeyFailed() const { return m_keyFailed; }

 private:
  std::string Failure(size_t index, const std::string& reason) const;

  Setup m_setup;
  size_t m_chapters;
  std::unique_ptr<OutputFile> m_file;
  std::unique_ptr<AudioFileWriter> m_writer;
  // The files made ready, with their names, in the order they are committed.
  std::vector<std::pair<std::string, std::unique_ptr<OutputFile>>> m_ready;
  std::vector<std::string> m_sidecarWarnings;
  bool m_keyFailed = false;
};
