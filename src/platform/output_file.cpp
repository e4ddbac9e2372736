#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

// Follows symbolic links from path to the file they end at, which need not
// exist yet: a save through a dangling link creates the file it points at.
bool FollowLinks(std::string path, std::string& target, int& error) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::vector<char> link(PATH_MAX + 1);
    ssize_t length = ::readlink(path.c_str(), link.data(), link.size() - 1);
    if (length < 0) {
      error = errno;
      return false;
    }
    std::string next(link.data(), static_cast<size_t>(length));
    path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
  }
  error = ELOOP;
  return false;
}

mode_t NewFileMode() {
  // The umask can only be read by setting it; the program has one thread
  // that creates files, so putting it back at once is safe.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A hidden name beside target, cut so that it fits the folder's name limit
// even when the target's own name is at that limit.
std::string TemporaryPattern(const std::string& target) {
  const std::string folder = FolderOf(target);
  long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const std::string suffix = ".XXXXXX";
  std::string name = std::filesystem::path(target).filename().string();
  const auto room = static_cast<size_t>(limit) - suffix.size() - 1;
  if (name.size() > room) name.resize(room);
  return folder + "/." + name + suffix;
}

// A failed write is worth telling apart when the disk is full.
OutputFailure WriteFailure(int error) {
  return error == ENOSPC ? OutputFailure::kDiskFull : OutputFailure::kWriteFailed;
}

bool MayWrite(const std::string& path, const struct stat& info) {
  // A file with no write bit at all was protected on purpose; root could
  // write it anyway, but a save should not.
  if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = {info.st_dev, info.st_ino};
  return true;
}

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Fail(OutputFailure failure, int error) {
  m_failure = failure;
  m_errno = error;
  return false;
}

bool OutputFile::Open(const std::string& path, const FileIdentity* input) {
  Abandon();
  m_failure = OutputFailure::kNone;
  m_errno = 0;
  m_position = 0;
  m_length = 0;
  if (path == "-") return OpenStream(STDOUT_FILENO, false);

  // stat follows every link, the kernel's own /proc/self/fd ones included,
  // so a device or pipe is found however it is named.
  struct stat info {};
  std::string target;
  int error = 0;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Fail(OutputFailure::kCannotCreate, errno);
    // Missing, or a link to a file not made yet: create where it points.
    if (!FollowLinks(path, target, error)) return Fail(OutputFailure::kCannotCreate, error);
    if (OpenReplacing(target, nullptr)) return true;
    return Fail(OutputFailure::kCannotCreate, m_errno);
  }
  if (S_ISDIR(info.st_mode)) return Fail(OutputFailure::kIsFolder, EISDIR);
  if (input != nullptr && *input == FileIdentity{info.st_dev, info.st_ino}) {
    return Fail(OutputFailure::kSameAsInput, EINVAL);
  }
  if (!MayWrite(path, info)) return Fail(OutputFailure::kReadOnly, EACCES);
  if (!S_ISREG(info.st_mode)) {
    // A device or FIFO is a destination in itself: renaming a file over it
    // would destroy the node. O_NOCTTY keeps a terminal from becoming ours.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Fail(OutputFailure::kCannotCreate, errno);
    return OpenStream(fd, true);
  }
  // The temporary file goes beside the file itself, not beside a link to it.
  if (!FollowLinks(path, target, error)) return Fail(OutputFailure::kCannotCreate, error);
  if (OpenReplacing(target, &info) || OpenInPlace(target)) return true;
  return Fail(OutputFailure::kCannotCreate, m_errno);
}

bool OutputFile::OpenStream(int fd, bool owned) {
  m_fd = fd;
  m_ownsDescriptor = owned;
  m_mode = Mode::kStream;
  return true;
}

bool OutputFile::OpenReplacing(const std::string& target, const struct stat* existing) {
  std::string temporary = TemporaryPattern(target);
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    m_errno = errno;
    return false;
  }
  bool kept = true;
  if (existing != nullptr) {
    // Owner first: changing it clears the set-id bits that the mode restores.
    if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) {
      kept = ::fchown(fd, existing->st_uid, existing->st_gid) == 0;
    }
    kept = kept && ::fchmod(fd, existing->st_mode & 07777) == 0;
  } else {
    kept = ::fchmod(fd, NewFileMode()) == 0;
  }
  if (!kept) {
    // A replacement that would change who owns the file is worse than the
    // small risk of writing in place.
    m_errno = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  m_fd = fd;
  m_ownsDescriptor = true;
  m_target = target;
  m_temporary = std::move(temporary);
  m_mode = Mode::kReplace;
  return true;
}

bool OutputFile::OpenInPlace(const std::string& target) {
  // No O_TRUNC: the old bytes stay until new ones overwrite them, and Commit
  // cuts the file to its new length.
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    m_errno = errno;
    return false;
  }
  m_fd = fd;
  m_ownsDescriptor = true;
  m_mode = Mode::kInPlace;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (m_fd < 0) return Fail(OutputFailure::kWriteFailed, EBADF);
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(m_fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Fail(WriteFailure(errno), errno);
    done += static_cast<size_t>(put);
  }
  m_position += static_cast<int64_t>(size);
  m_length = std::max(m_length, m_position);
  return true;
}

bool OutputFile::Seek(int64_t offset) {
  if (m_fd < 0 || m_mode == Mode::kStream) return Fail(OutputFailure::kWriteFailed, ESPIPE);
  if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return Fail(OutputFailure::kWriteFailed, errno);
  m_position = offset;
  return true;
}

bool OutputFile::Commit() {
  if (m_fd < 0) return Fail(OutputFailure::kWriteFailed, EBADF);
  bool ok = true;
  switch (m_mode) {
    case Mode::kStream:
      break;  // a pipe or device cannot be synced or cut
    case Mode::kInPlace:
      if (::ftruncate(m_fd, static_cast<off_t>(m_length)) != 0 || ::fsync(m_fd) != 0)
        ok = Fail(OutputFailure::kWriteFailed, errno);
      break;
    case Mode::kReplace:
      if (::fsync(m_fd) != 0) ok = Fail(WriteFailure(errno), errno);
      break;
    case Mode::kClosed:
      break;
  }
  if (m_ownsDescriptor && ::close(m_fd) != 0 && ok) ok = Fail(OutputFailure::kWriteFailed, errno);
  m_fd = -1;
  if (ok && m_mode == Mode::kReplace && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    ok = Fail(OutputFailure::kWriteFailed, errno);
  }
  if (!ok && !m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
  m_mode = Mode::kClosed;
  return ok;
}

void OutputFile::Abandon() {
  if (m_fd >= 0 && m_ownsDescriptor) ::close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
  m_mode = Mode::kClosed;
}

std::string OutputFile::FailureText() const {
  switch (m_failure) {
    case OutputFailure::kNone:
      return {};
    case OutputFailure::kReadOnly:
      return "the file is read-only";
    case OutputFailure::kSameAsInput:
      return "it is the practice text file itself";
    case OutputFailure::kIsFolder:
      return "it is a folder";
    case OutputFailure::kDiskFull:
      return "the disk is full";
    case OutputFailure::kCannotCreate:
    case OutputFailure::kWriteFailed:
      break;
  }
  return std::strerror(m_errno);
}
