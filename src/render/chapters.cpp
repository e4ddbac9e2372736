// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/chapters.h"

#include <cstdio>
#include <filesystem>

#include "platform/audio/wave_out.h"
#include "render/audio_tags.h"

std::string ChapterPath(const std::string& path, size_t index, size_t count) {
  if (count <= 1) return path;
  const std::filesystem::path whole(path);
  const std::string extension = whole.extension().string();
  const std::string stem = path.substr(0, path.size() - extension.size());
  const int digits = count >= 1000 ? 4 : count >= 100 ? 3 : 2;
  char number[16];
  std::snprintf(number, sizeof number, "-%0*zu", digits, index + 1);
  return stem + number + extension;
}

ChapterFiles::ChapterFiles(Setup setup, size_t chapters) : m_setup(std::move(setup)), m_chapters(chapters) {}

std::string ChapterFiles::Failure(size_t index, const std::string& reason) const {
  // Appended rather than added up: GCC 12 at -O3 warns (wrongly) that "'" +
  // std::string may overlap itself.
  std::string text = "'";
  text += ChapterPath(m_setup.path, index, m_chapters);
  text += "': ";
  text += reason;
  return text;
}

AudioFileWriter* ChapterFiles::Open(size_t index, uint64_t samples, std::string& error) {
  m_writer.reset();
  m_file = std::make_unique<OutputFile>();
  if (!m_file->Open(ChapterPath(m_setup.path, index, m_chapters), m_setup.output)) {
    error = Failure(index, m_file->FailureText());
    return nullptr;
  }
  AudioFileOptions options = m_setup.file;
  if (m_setup.withTags) options.tags = PracticeTags(m_setup.title, index, m_chapters);
  std::string why;
  m_writer = CreateAudioFileWriter(m_setup.format, *m_file, samples, why, options);
  if (!m_writer) error = Failure(index, why);
  return m_writer.get();
}

bool ChapterFiles::Close(size_t index, const std::vector<KeyCue>& cues, const std::string& text,
                         std::string& error) {
  m_writer.reset();
  if (!m_file->Commit()) {
    error = Failure(index, m_file->FailureText());
    return false;
  }
  if (m_setup.keyPath.empty()) return true;
  const std::string keyPath = ChapterPath(m_setup.keyPath, index, m_chapters);
  std::string why;
  OutputOptions keyOptions;
  keyOptions.input = m_setup.output.input;
  if (WriteAnswerKey(keyPath, keyOptions, m_setup.keyFormat, kWaveSampleRate, cues, text, why)) return true;
  error = "the answer key '" + keyPath + "': " + why;
  return false;
}

std::string ChapterFiles::WriteError(size_t index) const {
  if (m_file && m_file->Failure() != OutputFailure::kNone) return Failure(index, m_file->FailureText());
  return Failure(index, m_writer ? m_writer->Error() : std::string("the encoder failed"));
}
