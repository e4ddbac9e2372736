// SPDX-License-Identifier: GPL-3.0-or-later
#include "course/course_folder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Makes name in folder when missing and opens it, never through a link.
int OpenSubfolder(int folder, const std::string& name, std::string& error) {
  if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
    error = "it is " + KindOf(info.st_mode) + ", not a folder of the build's own";
    return -1;
  }
  // O_NOFOLLOW: a link put there since is refused, not followed.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}

}  // namespace

CourseFolder::~CourseFolder() {
  if (m_records >= 0) ::close(m_records);
  if (m_folder >= 0) ::close(m_folder);
}

bool CourseFolder::Open(const std::string& folder, std::string& error) {
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    error = "cannot make the folder '" + folder + "': " + failure.message();
    return false;
  }
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
  if (!resolved) {
    error = "cannot open the folder '" + folder + "': " + std::strerror(errno);
    return false;
  }
  m_path = resolved.get();
  m_folder = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_folder < 0) {
    error = "cannot open the folder '" + folder + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool CourseFolder::OpenRecords(const std::string& name, std::string& error) {
  m_recordsName = name;
  std::string why;
  m_records = OpenSubfolder(m_folder, name, why);
  if (m_records < 0) error = "cannot use the folder '" + Path(name) + "': " + why;
  return m_records >= 0;
}

std::string CourseFolder::Path(const std::string& name) const {
  return m_path + "/" + name;
}

std::string CourseFolder::RecordPath(const std::string& name) const {
  return m_path + "/" + m_recordsName + "/" + name;
}

std::string CourseFolder::Refusal(const std::string& name, Expect expect, bool inRecords) const {
  struct stat info {};
  if (::fstatat(FolderOf(inRecords), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (expect == Expect::kFile ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode)) return {};
  return "'" + (inRecords ? RecordPath(name) : Path(name)) + "' is " + KindOf(info.st_mode);
}

int CourseFolder::OpenRegular(const std::string& name, bool inRecords) const {
  // Non-blocking, so that a FIFO put under the name is not waited on.
  const int fd = ::openat(FolderOf(inRecords), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> CourseFolder::Read(const std::string& name, bool inRecords) const {
  const int fd = OpenRegular(name, inRecords);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  if (got < 0) return std::nullopt;
  return bytes;
}

std::optional<FileContent> CourseFolder::Content(const std::string& name, bool hashed) const {
  const int fd = OpenRegular(name, false);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  ::fstat(fd, &info);
  FileContent content;
  content.bytes = static_cast<uint64_t>(info.st_size);
  content.modified = Nanoseconds(info.st_mtim);
  if (!hashed) {
    ::close(fd);
    return content;
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  ssize_t got = 0;
  while ((got = ::read(fd, buffer.get(), 1 << 20)) > 0) hash.addData(QByteArrayView(buffer.get(), got));
  ::close(fd);
  if (got < 0) return std::nullopt;
  content.sha256 = hash.result().toHex().toStdString();
  return content;
}

double CourseFolder::AudioSeconds(const std::string& name) const {
  const int fd = OpenRegular(name, false);
  if (fd < 0) return 0;
  SF_INFO info{};
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (file == nullptr) {
    ::close(fd);
    return 0;
  }
  sf_close(file);
  return info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
}

bool CourseFolder::Remove(const std::string& name, bool inRecords) const {
  struct stat info {};
  return ::fstatat(FolderOf(inRecords), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode) && ::unlinkat(FolderOf(inRecords), name.c_str(), 0) == 0;
}
