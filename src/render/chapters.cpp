// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/chapters.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/audio/wave_out.h"
#include "render/audio_tags.h"
#include "render/resampler.h"

#include <unistd.h>

namespace {

int DigitsFor(size_t count) {
  return count >= 1000 ? 4 : count >= 100 ? 3 : 2;
}

std::string NumberedPath(const std::string& path, size_t number, int digits) {
  const std::filesystem::path whole(path);
  const std::string extension = whole.extension().string();
  const std::string stem = path.substr(0, path.size() - extension.size());
  char text[32];
  std::snprintf(text, sizeof text, "-%0*zu", digits, number);
  return stem + text + extension;
}

}  // namespace

std::string ChapterPath(const std::string& path, size_t index, size_t count) {
  if (count <= 1) return path;
  return NumberedPath(path, index + 1, DigitsFor(count));
}

std::vector<std::string> OldChapterExtras(const std::string& path, size_t count) {
  std::vector<std::string> extras;
  for (int digits = 2; digits <= 4; ++digits) {
    const bool ours = count > 1 && digits == DigitsFor(count);
    size_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    for (size_t number = 1; number < limit; ++number) {
      if (ours && number <= count) continue;
      const std::string name = NumberedPath(path, number, digits);
      struct stat info {};
      if (::lstat(name.c_str(), &info) != 0) break;
      if (S_ISREG(info.st_mode)) extras.push_back(name);
    }
  }
  return extras;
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

uint64_t ChapterFiles::BytesWritten() const {
  uint64_t bytes = m_file ? static_cast<uint64_t>(m_file->Length()) : 0;
  for (const auto& [path, file] : m_ready) bytes += static_cast<uint64_t>(file->Length());
  return bytes;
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
  if (!m_setup.album.empty()) {
    options.tags.album = m_setup.album;
    options.tags.trackNumber = m_setup.trackNumber;
  }
  std::string why;
  m_writer = CreateResamplingWriter(m_setup.format, *m_file, samples, why, options);
  if (!m_writer) error = Failure(index, why);
  return m_writer.get();
}

bool ChapterFiles::Close(size_t index, const std::vector<KeyCue>& cues, const std::string& text,
                         std::string& error) {
  m_writer.reset();
  if (!m_file->Prepare()) {
    error = Failure(index, m_file->FailureText());
    return false;
  }
  m_ready.emplace_back(ChapterPath(m_setup.path, index, m_chapters), std::move(m_file));
  if (m_setup.keyPath.empty()) return true;
  const std::string keyPath = ChapterPath(m_setup.keyPath, index, m_chapters);
  std::string why;
  OutputOptions keyOptions;
  keyOptions.input = m_setup.output.input;
  auto key = std::make_unique<OutputFile>();
  if (!PrepareAnswerKey(*key, keyPath, keyOptions, m_setup.keyFormat, kWaveSampleRate, cues, text, why,
                        m_setup.lessonNote)) {
    error = "the answer key '" + keyPath + "': " + why;
    m_keyFailed = true;
    return false;
  }
  m_ready.emplace_back(keyPath, std::move(key));
  if (!m_setup.plainKeyPath.empty()) {
    const std::string plainPath = ChapterPath(m_setup.plainKeyPath, index, m_chapters);
    auto plain = std::make_unique<OutputFile>();
    if (!PrepareAnswerKey(*plain, plainPath, keyOptions, KeyFormat::kText, kWaveSampleRate, cues, text,
                          why)) {
      error = "the answer key '" + plainPath + "': " + why;
      m_keyFailed = true;
      return false;
    }
    m_ready.emplace_back(plainPath, std::move(plain));
  }
  if (m_setup.lessonNote.empty() || KeyHoldsLessonNote(m_setup.keyFormat)) return true;
  // The lesson's record is a help: a folder that only lets files be
  // rewritten in place may refuse it, and the export goes on without it.
  // Made, it goes in with the set.
  auto sidecar = std::make_unique<OutputFile>();
  if (!PrepareLessonSidecar(*sidecar, keyPath, keyOptions, m_setup.lessonNote, why)) {
    m_sidecarWarnings.push_back(SidecarWarning(keyPath, why));
    return true;
  }
  m_ready.emplace_back(LessonSidecarPath(keyPath), std::move(sidecar));
  return true;
}

std::string SidecarWarning(const std::string& keyPath, const std::string& why) {
  return "the lesson is not recorded beside the answer key '" + keyPath + "' (" + why +
         "): --score takes it as --koch N";
}

bool ChapterFiles::Commit(std::string& error, std::vector<std::string>& removed) {
  // Every file takes its name first, and the folders are synced after, so
  // that the whole set goes in within moments.
  std::vector<int> folders;
  for (auto& [path, file] : m_ready) {
    if (!file->Commit(&folders)) {
      error = "'" + path + "': " + file->FailureText();
      SyncFolders(folders);
      return false;
    }
  }
  m_ready.clear();
  if (!SyncFolders(folders)) {
    error = std::string("the folder of '") + m_setup.path + "': " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> extras = OldChapterExtras(m_setup.path, m_chapters);
  if (!m_setup.keyPath.empty()) {
    const std::vector<std::string> keys = OldChapterExtras(m_setup.keyPath, m_chapters);
    extras.insert(extras.end(), keys.begin(), keys.end());
    for (const std::string& key : keys) {
      if (::access(LessonSidecarPath(key).c_str(), F_OK) == 0) extras.push_back(LessonSidecarPath(key));
    }
  }
  for (const std::string& extra : extras) {
    FileIdentity identity;
    if (m_setup.output.input != nullptr && IdentifyFile(extra, identity) &&
        identity == *m_setup.output.input) {
      continue;
    }
    if (::unlink(extra.c_str()) == 0) removed.push_back(extra);
  }
  return true;
}

std::string ChapterFiles::WriteError(size_t index) const {
  if (m_file && m_file->Failure() != OutputFailure::kNone) return Failure(index, m_file->FailureText());
  return Failure(index, m_writer ? m_writer->Error() : std::string("the encoder failed"));
}
