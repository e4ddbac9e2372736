// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/practice_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "render/answer_key.h"

namespace {

enum class KeyKind { kPlain, kSubRip, kWebVtt, kLyrics };

KeyKind KindOf(const std::string& path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return KeyKind::kPlain;
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".srt") return KeyKind::kSubRip;
  if (extension == ".vtt") return KeyKind::kWebVtt;
  if (extension == ".lrc") return KeyKind::kLyrics;
  return KeyKind::kPlain;
}

std::string Describe(const std::string& path) {
  return path == "-" ? std::string("standard input") : "'" + path + "'";
}

// Reads all of descriptor fd, up to kMaxScoredBytes.
bool ReadAll(int fd, const std::string& path, std::string& text, std::string& error) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + Describe(path) + ": " + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kMaxScoredBytes) {
      error = Describe(path) + " is longer than " + std::to_string(kMaxScoredBytes / 1024) +
              " KiB: no key or copy of a practice text is that long";
      return false;
    }
  }
  if (text.find('\0') != std::string::npos) {
    error = Describe(path) + " is not a text (it holds NUL bytes)";
    return false;
  }
  return true;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  if (path == "-") return ReadAll(STDIN_FILENO, path, text, error);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = "cannot open " + Describe(path) + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "cannot open " + Describe(path) + ": it is a folder, not a regular file";
    return false;
  }
  // A regular file opens at once; a FIFO or a process substitution, <(cmd),
  // is read as standard input is, waiting for its writer, within the same
  // limit. Non-blocking for the first, so that a FIFO put in its place since
  // is not waited on: the check below finds it.
  const bool regular = S_ISREG(info.st_mode);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (regular ? O_NONBLOCK : 0));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = "cannot open " + Describe(path) + ": " + std::strerror(errno);
    return false;
  }
  bool read = false;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || S_ISREG(info.st_mode) != regular) {
    error = "cannot open " + Describe(path) + ": it changed while it was opened";
  } else {
    read = ReadAll(fd, path, text, error);
  }
  ::close(fd);
  return read;
}

bool IsTimeLine(const std::string& line) {
  return line.find("-->") != std::string::npos;
}

bool IsNumber(const std::string& line) {
  return !line.empty() &&
         std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "[01:02.34]" and "[ar:Sorvane]" tags at a lyrics line's start go.
std::string WithoutLyricsTags(std::string line) {
  while (!line.empty() && line.front() == '[') {
    const size_t close = line.find(']');
    if (close == std::string::npos) break;
    line.erase(0, close + 1);
  }
  return line;
}

}  // namespace

std::string KeyCueText(const std::string& path, const std::string& content,
                       std::optional<LessonRecord>& lesson) {
  const KeyKind kind = KindOf(path);
  if (kind == KeyKind::kPlain) return content;
  std::vector<std::string> lines;
  std::istringstream stream(content);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::string text;
  bool inNote = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (kind == KeyKind::kWebVtt && (i == 0 || line.starts_with("NOTE"))) {
      inNote = i != 0;
      if (auto note = ParseLessonNote(line.substr(std::min<size_t>(line.size(), 5)))) lesson = note;
      continue;
    }
    if (line.empty()) {
      inNote = false;
      continue;
    }
    if (inNote) {
      if (auto note = ParseLessonNote(line)) lesson = note;
      continue;
    }
    if (kind == KeyKind::kLyrics) line = WithoutLyricsTags(line);
    // A SubRip cue's number comes before its times; a group of digits is text.
    const bool cueNumber =
        kind == KeyKind::kSubRip && IsNumber(line) && i + 1 < lines.size() && IsTimeLine(lines[i + 1]);
    if (cueNumber || IsTimeLine(line) || line.empty() || line.ends_with(" (spoken)")) continue;
    text += line + ' ';
  }
  return text;
}

bool ReadPracticeKey(const std::string& path, PracticeKey& key, std::string& error) {
  std::string content;
  if (!ReadTextFile(path, content, error)) return false;
  key.lesson.reset();
  key.text = KeyCueText(path, content, key.lesson);
  if (!key.lesson) {
    std::string sidecar;
    std::string ignored;  // a key without its sidecar is scored without a lesson
    if (::access(LessonSidecarPath(path).c_str(), F_OK) == 0 &&
        ReadTextFile(LessonSidecarPath(path), sidecar, ignored)) {
      key.lesson = ParseLessonNote(sidecar.substr(0, sidecar.find('\n')));
    }
  }
  return true;
}

bool ReadCopy(const std::string& path, std::string& text, std::string& error) {
  return ReadTextFile(path, text, error);
}
