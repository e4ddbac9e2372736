// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/score_history.h"

#include "learn/copy_score.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

const char* const kHistoryHeader =
    "time,kind,lesson,speed,farnsworth,unit,seed,focus,sent,errors,distance,accuracy,characters\n";

namespace {

constexpr size_t kColumns = 13;
// A line is far shorter than this (the characters column of all 40 Koch
// characters and the prosigns is under 1 KiB); a longer one is no session,
// and is not kept in memory while it is skipped.
constexpr size_t kMaxLineBytes = 64 * 1024;

// A cell starting with one of these is a formula to a spreadsheet (a tab or
// a CR is taken off by some before they look); the apostrophe is the escape
// itself, so that one the cell really starts with comes back too.
bool NeedsTextMark(std::string_view cell) {
  return !cell.empty() && std::string_view("=+-@\t\r'").find(cell.front()) != std::string_view::npos;
}

// One field as RFC 4180 writes it: quoted when it holds a comma, a quote, a
// CR or a LF (quotes doubled), after the spreadsheet's text mark.
std::string CsvCell(const std::string& text) {
  const std::string cell = NeedsTextMark(text) ? "'" + text : text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char ch : cell) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + '"';
}

// The text mark taken off again.
std::string TextOfCell(const std::string& cell) {
  return cell.starts_with('\'') ? cell.substr(1) : cell;
}

std::string Optional(const std::optional<uint32_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

std::string CharacterCounts(const HistoryEntry& entry) {
  std::string text;
  for (const auto& [name, counts] : entry.characters) {
    if (!text.empty()) text += ' ';
    text += name + '=' + std::to_string(counts.sent) + '/' + std::to_string(counts.right);
    if (counts.medianMs) text += '/' + std::to_string(*counts.medianMs);
  }
  return text;
}

enum class Split { kWhole, kQuoteOpen };

// The fields of a CSV record as RFC 4180 reads them: a quote opens a quoted
// field only at the field's start, "" inside it is one quote; a quote in
// the middle of an unquoted field is a character like any other.
Split SplitCsv(std::string_view line, std::vector<std::string>& fields) {
  fields.assign(1, {});
  bool quoted = false;
  bool fieldStart = true;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted && ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (quoted && ch == '"') {
      quoted = false;
    } else if (!quoted && ch == '"' && fieldStart) {
      quoted = true;
    } else if (!quoted && ch == ',') {
      fields.emplace_back();
      fieldStart = true;
      continue;
    } else {
      fields.back() += ch;
    }
    fieldStart = false;
  }
  return quoted ? Split::kQuoteOpen : Split::kWhole;
}

bool Number(std::string_view text, uint32_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<uint32_t> OptionalNumber(const std::string& text, bool& ok) {
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  ok = ok && Number(text, value);
  return value;
}

// "12/11" or "12/11/420": sent, right and a median reaction time.
bool ParseCount(std::string_view text, HistoryEntry::Counts& value) {
  const size_t first = text.find('/');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find('/', first + 1);
  const std::string_view right =
      text.substr(first + 1, second == std::string_view::npos ? text.npos : second - first - 1);
  if (!Number(text.substr(0, first), value.sent) || !Number(right, value.right) || value.right > value.sent)
    return false;
  if (second == std::string_view::npos) return true;
  uint32_t median = 0;
  if (!Number(text.substr(second + 1), median)) return false;
  value.medianMs = median;
  return true;
}

// "K=12/11 M=10/9": the name runs to the last '=', as '=' is a character too.
bool ParseCounts(std::string_view text, std::map<std::string, HistoryEntry::Counts>& counts) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view item = text.substr(at, end - at);
    at = end + 1;
    const size_t equals = item.rfind('=');
    HistoryEntry::Counts value;
    if (equals == std::string::npos || equals == 0 || !ParseCount(item.substr(equals + 1), value))
      return false;
    counts[std::string(item.substr(0, equals))] = value;
  }
  return true;
}

// The characters column without its text mark; a line written before the
// mark existed may start with a sent apostrophe of its own ("'=2/2 K=...").
bool ParseCharacterCell(const std::string& cell, std::map<std::string, HistoryEntry::Counts>& counts) {
  if (ParseCounts(TextOfCell(cell), counts)) return true;
  counts.clear();
  return cell.starts_with('\'') && ParseCounts(cell, counts);
}

bool MakeFolders(const std::string& path, std::string& error) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) return true;
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) {
    error = "cannot make the folder '" + folder.string() + "': " + code.message();
    return false;
  }
  return true;
}

const char* FileTypeName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// Why path cannot be the history when open() failed with errno, in words:
// the kind of file in its place when it is not a regular file.
std::string OpenFailure(const std::string& path, const char* doing) {
  const int saved = errno;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return "the history '" + path + "' is " + FileTypeName(info.st_mode) + ", not a regular file";
  }
  return std::string("cannot ") + doing + " the history '" + path + "': " + std::strerror(saved);
}

// Opens path with flags, never waiting on a FIFO or a device, and keeps the
// descriptor only when it is a regular file. -1 with the reason in error.
int OpenRegular(const std::string& path, int flags, const char* doing, std::string& error) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = OpenFailure(path, doing);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "the history '" + path + "' is " + FileTypeName(info.st_mode) + ", not a regular file";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// True when the file's last byte is a line end (or it is empty), so that a
// new line may follow it. The descriptor is open for reading too.
bool EndsWithLineEnd(int fd, off_t size) {
  if (size == 0) return true;
  char last = 0;
  return ::pread(fd, &last, 1, size - 1) == 1 && last == '\n';
}

bool WriteLocked(int fd, const std::string& line, std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  std::string text;
  if (info.st_size == 0) text = kHistoryHeader;
  if (!EndsWithLineEnd(fd, info.st_size)) text += '\n';  // a torn line stays torn, and alone
  text += line;
  errno = 0;
  const ssize_t written = ::write(fd, text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0) return true;
  // A short write sets no errno: the disk filled or the file reached its limit.
  error = errno != 0 ? std::strerror(errno) : "the disk is full";
  // Nothing of a line that did not go in whole is kept: the lock is held, so
  // the file ends where it ended before.
  if (written > 0 && ::ftruncate(fd, info.st_size) != 0) error += " (and a part of the line is left)";
  return false;
}

// Cuts a stream of bytes into lines, one record each: no field the history
// is given holds a line end (the lesson's fields are checked when a key is
// read), so a quoted field never runs on to the next line, and a torn line
// can never swallow the line after it. A line over kMaxLineBytes is dropped
// while it is read.
class RecordReader {
 public:
  RecordReader(const std::string& path, const std::function<void(HistoryEntry&&)>& take,
               HistoryWarnings& warnings)
      : m_path(path), m_take(take), m_warnings(warnings) {}

  void Feed(std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      Append(bytes.substr(0, end));
      if (end == std::string_view::npos) return;
      bytes.remove_prefix(end + 1);
      Take();
      m_record.clear();
      m_tooLong = false;
      ++m_line;
    }
  }

  void Finish() {
    if (m_record.empty() && !m_tooLong) return;
    m_warnings.Add("the last line of the history '" + m_path + "' is torn (line " + std::to_string(m_line) +
                   "): it is skipped");
  }

 private:
  void Append(std::string_view part) {
    if (m_tooLong) return;
    if (m_record.size() + part.size() > kMaxLineBytes) {
      m_tooLong = true;
      m_record.clear();
      m_record.shrink_to_fit();
      return;
    }
    m_record.append(part);
  }

  void Take() {
    if (!m_record.empty() && m_record.back() == '\r') m_record.pop_back();  // a file saved with CR LF
    if (m_line == 1 && m_record + '\n' == kHistoryHeader) return;
    HistoryEntry entry;
    if (!m_tooLong && ParseHistoryLine(m_record, entry)) {
      m_take(std::move(entry));
    } else if (m_tooLong || !m_record.empty()) {
      m_warnings.Add("line " + std::to_string(m_line) + " of the history '" + m_path +
                     "' does not read as a session: it is skipped");
    }
  }

  const std::string& m_path;
  const std::function<void(HistoryEntry&&)>& m_take;
  HistoryWarnings& m_warnings;
  std::string m_record;
  bool m_tooLong = false;
  size_t m_line = 1;  // the number of the line being read
};

}  // namespace

PracticeKind PracticeKindOf(const std::string& kind) {
  if (kind == "drill") return PracticeKind::kDrill;
  if (kind == "sending") return PracticeKind::kSending;
  return PracticeKind::kCopy;
}

void HistoryWarnings::Add(std::string warning) {
  if (shown.size() < kShownWarnings) {
    shown.push_back(std::move(warning));
  } else {
    ++more;
  }
}

std::vector<std::string> HistoryWarnings::Lines() const {
  std::vector<std::string> lines = shown;
  if (more > 0) {
    lines.push_back("and " + std::to_string(more) + (more == 1 ? " more line" : " more lines") +
                    " of the history skipped");
  }
  return lines;
}

std::string HistoryLine(const HistoryEntry& entry) {
  char accuracy[32];
  std::snprintf(accuracy, sizeof accuracy, "%.1f", entry.accuracy * 100);
  const LessonRecord& lesson = entry.lesson;
  const std::string cells[kColumns] = {entry.time,
                                       lesson.kind,
                                       Optional(lesson.koch),
                                       Optional(lesson.speed),
                                       Optional(lesson.farnsworth),
                                       lesson.speed ? (lesson.wordsPerMinute ? "wpm" : "ups") : "",
                                       Optional(lesson.seed),
                                       lesson.focus,
                                       std::to_string(entry.sentCharacters),
                                       std::to_string(entry.characterErrors),
                                       std::to_string(entry.distance),
                                       accuracy,
                                       CharacterCounts(entry)};
  std::string line;
  for (const std::string& cell : cells) {
    if (!line.empty()) line += ',';
    line += CsvCell(cell);
  }
  return line + '\n';
}

bool ParseHistoryLine(const std::string& line, HistoryEntry& entry) {
  std::vector<std::string> fields;
  if (SplitCsv(line, fields) != Split::kWhole || fields.size() != kColumns || fields[0].empty()) return false;
  bool ok = true;
  entry = {};
  entry.time = TextOfCell(fields[0]);
  entry.lesson.kind = TextOfCell(fields[1]);
  entry.lesson.koch = OptionalNumber(fields[2], ok);
  entry.lesson.speed = OptionalNumber(fields[3], ok);
  entry.lesson.farnsworth = OptionalNumber(fields[4], ok);
  entry.lesson.wordsPerMinute = fields[5] == "wpm";
  entry.lesson.seed = OptionalNumber(fields[6], ok);
  entry.lesson.focus = TextOfCell(fields[7]);
  ok = ok && Number(fields[8], entry.sentCharacters) && Number(fields[9], entry.characterErrors) &&
       Number(fields[10], entry.distance);
  char* end = nullptr;
  const double written = std::strtod(fields[11].c_str(), &end) / 100;
  ok = ok && !fields[11].empty() && *end == '\0' && std::isfinite(written);
  // One accuracy for every line, whatever rule wrote its column: lines of
  // older versions counted the gaps between groups too.
  entry.accuracy =
      entry.sentCharacters == 0
          ? written
          : std::max(0.0, 1.0 - static_cast<double>(entry.characterErrors) / entry.sentCharacters);
  return ok && ParseCharacterCell(fields[12], entry.characters);
}

std::string ScoreHistory::DefaultPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/sorvane/history.csv";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + "/.local/share/sorvane/history.csv";
}

bool ScoreHistory::Append(const HistoryEntry& entry, std::string& error) const {
  if (!MakeFolders(m_path, error)) return false;
  // Read and write, so that the check of the last byte can read it.
  const int fd = OpenRegular(m_path, O_RDWR | O_APPEND | O_CREAT, "open", error);
  if (fd < 0) return false;
  bool written = false;
  if (::flock(fd, LOCK_EX) != 0) {
    error = "cannot lock the history '" + m_path + "': " + std::strerror(errno);
  } else if (std::string why; !(written = WriteLocked(fd, HistoryLine(entry), why))) {
    error = "cannot add to the history '" + m_path + "': " + why + " (its earlier lines are kept)";
  }
  ::close(fd);  // lets the lock go
  return written;
}

bool ScoreHistory::Read(const std::function<void(HistoryEntry&&)>& take, HistoryWarnings& warnings,
                        std::string& error) const {
  if (::access(m_path.c_str(), F_OK) != 0 && errno == ENOENT) return true;
  const int fd = OpenRegular(m_path, O_RDONLY, "read", error);
  if (fd < 0) return false;
  // The size is taken under the lock, so that it never ends inside a line
  // being cut off; the bytes before it are never rewritten, so they are read
  // without holding the lock (an append waits for no reader).
  struct stat info {};
  ::flock(fd, LOCK_SH);
  const bool sized = ::fstat(fd, &info) == 0;
  ::flock(fd, LOCK_UN);
  RecordReader records(m_path, take, warnings);
  std::vector<char> buffer(1 << 20);
  off_t left = sized ? info.st_size : 0;
  ssize_t got = 0;
  while (left > 0 &&
         (got = ::read(fd, buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(left)))) > 0) {
    records.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
    left -= got;
  }
  const int saved = errno;
  ::close(fd);
  if (!sized || got < 0) {
    error = "cannot read the history '" + m_path + "': " + std::strerror(saved);
    return false;
  }
  records.Finish();
  return true;
}

bool ScoreHistory::ReadRecent(size_t last, std::vector<HistoryEntry>& entries, HistoryWarnings& warnings,
                              std::string& error) const {
  std::map<PracticeKind, std::deque<HistoryEntry>> recent;
  const bool read = Read(
      [&](HistoryEntry&& entry) {
        std::deque<HistoryEntry>& kept = recent[entry.Kind()];
        kept.push_back(std::move(entry));
        if (kept.size() > last) kept.pop_front();
      },
      warnings, error);
  // Oldest first across the kinds, by time (ISO 8601 sorts as text).
  for (auto& [kind, kept] : recent) std::move(kept.begin(), kept.end(), std::back_inserter(entries));
  std::stable_sort(entries.begin(), entries.end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; });
  return read;
}

HistoryEntry CopyHistoryEntry(const CopyScore& score, const LessonRecord* lesson) {
  HistoryEntry entry;
  entry.time = UtcNow();
  if (lesson != nullptr) entry.lesson = *lesson;
  entry.lesson.date.clear();
  entry.sentCharacters = score.sentCharacters;
  entry.characterErrors = score.CharacterErrors();
  entry.distance = score.distance;
  entry.accuracy = score.Accuracy();
  for (const auto& [symbol, tally] : score.characters)
    entry.characters[SymbolName(symbol)] = {tally.sent, tally.right};
  return entry;
}
