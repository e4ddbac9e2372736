// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "platform/process/stop_signals.h"

namespace {

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;
// How many random hidden names are tried before giving up.
constexpr int kNameAttempts = 100;
constexpr size_t kCopyBlock = size_t{1} << 20;

bool g_filesWithoutName = true;
bool g_confinedToRegularFiles = false;

std::string FolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

std::string NameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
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

// A folder to make files in and name them through. A folder the user may
// search but not list still gives a descriptor, only one that cannot be
// synced.
int OpenFolder(const std::string& folder, bool noLinks = false) {
  const int flags = O_DIRECTORY | O_CLOEXEC | (noLinks ? O_NOFOLLOW : 0);
  int fd = ::open(folder.c_str(), O_RDONLY | flags);
  if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), O_PATH | flags);
  return fd;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void RandomizeSuffix(std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Never fails on a working kernel; the pid still makes names differ.
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(::getpid() >> i);
  }
  for (size_t i = 0; i < sizeof random; ++i) {
    name[name.size() - sizeof random + i] = kLetters[random[i] % (sizeof kLetters - 1)];
  }
}

std::string HiddenPatternIn(int folder, const std::string& targetName) {
  long limit = ::fpathconf(folder, _PC_NAME_MAX);
  return HiddenTemporaryName(targetName, limit > 0 ? static_cast<size_t>(limit) : NAME_MAX, ::getpid());
}

// A new file with a fresh hidden name beside a target called targetName;
// -1 with errno set when none could be made.
int CreateHiddenFile(int folder, const std::string& targetName, std::string& name) {
  const std::string pattern = HiddenPatternIn(folder, targetName);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = pattern;
    RandomizeSuffix(name);
    int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int CreateFileWithoutName(int folder) {
  if (!g_filesWithoutName) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// A file nobody else can see, in folder: without a name from the start, or,
// where the file system refuses that, with a name removed at once.
int CreateScratchIn(int folder) {
  int fd = CreateFileWithoutName(folder);
  if (fd >= 0) return fd;
  std::string name;
  fd = CreateHiddenFile(folder, "sorvane", name);
  if (fd >= 0) ::unlinkat(folder, name.c_str(), 0);
  return fd;
}

// Scratch space for an output that must be complete before it goes where it
// belongs: in preferredFolder when given and writable, else in $TMPDIR or
// /tmp. -1 with errno set when none of them takes a file.
int CreateScratchFile(int preferredFolder) {
  if (preferredFolder >= 0) {
    int fd = CreateScratchIn(preferredFolder);
    if (fd >= 0) return fd;
  }
  int error = EACCES;
  const char* tmpdir = std::getenv("TMPDIR");
  for (const char* path : {tmpdir, "/tmp"}) {
    if (path == nullptr || *path == '\0') continue;
    int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
      error = errno;
      continue;
    }
    int fd = CreateScratchIn(folder);
    error = errno;
    ::close(folder);
    if (fd >= 0) return fd;
  }
  errno = error;
  return -1;
}

// Gives a file made with O_TMPFILE the name name in folder; false with errno
// set (EEXIST when the name is taken).
bool LinkFileWithoutName(int fd, int folder, const std::string& name) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc the descriptor itself can be linked, by a privileged user.
  if (errno != ENOENT) return false;
  return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A failed write is worth telling apart when the disk is full or the file
// passes the file-size limit.
OutputFailure WriteFailure(int error) {
  if (error == ENOSPC || error == EDQUOT) return OutputFailure::kDiskFull;
  if (error == EFBIG) return OutputFailure::kTooLarge;
  return OutputFailure::kWriteFailed;
}

bool MayWrite(const std::string& path, const struct stat& info) {
  // A file with no write bit at all was protected on purpose; root could
  // write it anyway, but a save should not.
  if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The extended attributes a replacement keeps: the access ACL, which says
// who else may read the file, and the user's own notes. Security labels and
// trusted attributes are the system's, not the file's.
bool IsKeptAttribute(const char* name) {
  return std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0;
}

// Copies the kept attributes of the file at path to fd; false with errno set
// when one could not be copied.
bool CopyAttributes(const std::string& path, int fd) {
  ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::vector<char> names(static_cast<size_t>(size) + 1);
  size = ::llistxattr(path.c_str(), names.data(), names.size() - 1);
  if (size < 0) return false;
  std::vector<char> value;
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
    const char* name = names.data() + at;
    if (!IsKeptAttribute(name)) continue;
    const ssize_t length = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (length < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    value.resize(static_cast<size_t>(length) + 1);
    const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0 || ::fsetxattr(fd, name, value.data(), static_cast<size_t>(got), 0) != 0) return false;
  }
  return true;
}

// The old file's name as reached through the folder's descriptor, so that
// its attributes are read from the file being replaced even when the folder
// was moved or renamed since it was opened; path where /proc is not there.
std::string PathInFolder(int folder, const std::string& name, const std::string& path) {
  const std::string throughFolder = "/proc/self/fd/" + std::to_string(folder);
  if (::access(throughFolder.c_str(), F_OK) != 0) return path;
  return throughFolder + "/" + name;
}

// The replacement of the file at path (described by existing; null for a
// new file) gets its owner, group, mode and kept attributes. False when one
// of them cannot be kept: the file is then written in place.
bool KeepOwnerAndMode(int fd, const struct stat* existing, const std::string& path) {
  if (existing == nullptr) return ::fchmod(fd, NewFileMode()) == 0;
  // Owner first: changing it clears the set-id bits that the mode restores.
  if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) {
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) return false;
  }
  // The ACL before the mode: the mode then sets the ACL's mask as it was.
  if (!CopyAttributes(path, fd)) return false;
  return ::fchmod(fd, existing->st_mode & 07777) == 0;
}

// The folders (resolved) under which /proc lists this process's open
// descriptors.
bool IsOwnDescriptorFolder(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string path = resolved;
  std::free(resolved);
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    char* ownResolved = ::realpath(own, nullptr);
    if (ownResolved == nullptr) continue;
    const bool same = path == ownResolved;
    std::free(ownResolved);
    if (same) return true;
  }
  return false;
}

bool IsNumber(const std::string& text) {
  return !text.empty() && text.size() < 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string IdentityText(const struct stat& info) {
  return "file " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Writes all size bytes at offset, or at the current position when offset is
// negative (a stream).
bool WriteAll(int fd, const char* bytes, size_t size, int64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = offset < 0 ? ::write(fd, bytes + done, size - done)
                             : ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset) + done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// The suffix of a copy of a file being written in place, kept beside it until
// the new bytes are all in: no random suffix ends in "~".
constexpr char kBackupSuffix[] = ".~backup";

// Copies length bytes of from into to, both from their start: shared blocks
// where the file system can (a reflink costs nothing), else byte by byte.
bool CopyFileBytes(int from, int to, int64_t length) {
  if (::ioctl(to, FICLONE, from) == 0) return true;
  std::vector<char> block(kCopyBlock);
  for (int64_t offset = 0; offset < length;) {
    const auto want = static_cast<size_t>(std::min<int64_t>(length - offset, kCopyBlock));
    const ssize_t got = ::pread(from, block.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    if (!WriteAll(to, block.data(), static_cast<size_t>(got), offset)) return false;
    offset += got;
  }
  return true;
}

// Puts the bytes of from over the regular file to, whole, with the stops
// that would tear it held off.
bool CopyOver(int from, int to) {
  struct stat info {};
  if (::fstat(from, &info) != 0) return false;
  TerminationSignalsHeld held;
  return CopyFileBytes(from, to, info.st_size) && ::ftruncate(to, info.st_size) == 0 && ::fsync(to) == 0;
}

// Gives targetName in folder back the bytes of the backup a killed in-place
// write left as backupName. The backup is first claimed under this process's
// own number, so that two runs do not both restore it and a run killed while
// restoring leaves it for the next one.
bool RestoreBackup(int folder, const std::string& backupName, const std::string& targetName) {
  const std::string claimed = ".sorvane-" + std::to_string(::getpid()) + "-" + targetName + kBackupSuffix;
  if (::renameat(folder, backupName.c_str(), folder, claimed.c_str()) != 0) return false;
  const int backup = ::openat(folder, claimed.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (backup < 0) return false;
  bool restored = false;
  const int target =
      ::openat(folder, targetName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  if (target >= 0) {
    restored = ::fstat(target, &info) == 0 && S_ISREG(info.st_mode) && CopyOver(backup, target);
    ::close(target);
  } else if (errno == ENOENT) {
    // The torn file was removed since: the old one comes back under its name.
    restored = ::renameat2(folder, claimed.c_str(), folder, targetName.c_str(), RENAME_NOREPLACE) == 0;
  }
  ::close(backup);
  if (restored) ::unlinkat(folder, claimed.c_str(), 0);
  return restored;
}

// A copy of a file about to be written in place, beside it under a name
// that says whose it is and what it backs up, so that a write killed while
// copying the new bytes over the old can be undone by the next run
// (RemoveLeftoverTemporaryFiles). Made only where the folder takes it, the
// target's name fits in it whole and the disk has room; otherwise Held() is
// false and the write goes on without it, as it would have.
class InPlaceBackup {
 public:
  InPlaceBackup(int folder, const std::string& targetName, int target) : m_folder(folder) {
    if (folder >= 0 && !targetName.empty()) Make(targetName, target);
  }
  ~InPlaceBackup() { Discard(); }
  InPlaceBackup(const InPlaceBackup&) = delete;
  InPlaceBackup& operator=(const InPlaceBackup&) = delete;

  bool Held() const { return !m_name.empty(); }
  // Puts the old bytes back over target after a failed copy.
  bool RestoreInto(int target) {
    const int backup = Held() ? ::openat(m_folder, m_name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (backup < 0) return false;
    const bool restored = CopyOver(backup, target);
    ::close(backup);
    return restored;
  }
  void Discard() {
    if (!Held()) return;
    TerminationSignalsHeld held;
    ::unlinkat(m_folder, m_name.c_str(), 0);
    SetFileToRemoveOnSignal(-1, nullptr);
    m_name.clear();
  }

 private:
  void Make(const std::string& targetName, int target) {
    const long limit = ::fpathconf(m_folder, _PC_NAME_MAX);
    const std::string name = ".sorvane-" + std::to_string(::getpid()) + "-" + targetName + kBackupSuffix;
    struct stat info {};
    struct statvfs disk {};
    if (name.size() > static_cast<size_t>(limit > 0 ? limit : NAME_MAX) || ::fstat(target, &info) != 0 ||
        ::fstatvfs(m_folder, &disk) != 0 ||
        static_cast<int64_t>(disk.f_bavail * disk.f_frsize) <= static_cast<int64_t>(info.st_size)) {
      return;
    }
    std::string copying;
    int fd = -1;
    {
      TerminationSignalsHeld held;
      fd = CreateHiddenFile(m_folder, targetName, copying);
      if (fd < 0) return;
      SetFileToRemoveOnSignal(m_folder, copying.c_str());
    }
    const int old = ::openat(m_folder, targetName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // Only a complete copy on disk takes the backup's name.
    bool ok = old >= 0 && CopyFileBytes(old, fd, info.st_size) && ::fsync(fd) == 0;
    if (old >= 0) ::close(old);
    ::close(fd);
    TerminationSignalsHeld held;
    if (ok && ::renameat2(m_folder, copying.c_str(), m_folder, name.c_str(), RENAME_NOREPLACE) == 0) {
      m_name = name;
      SetFileToRemoveOnSignal(m_folder, m_name.c_str());
      if (::fsync(m_folder) != 0 && errno != EBADF && errno != EINVAL) Discard();
      return;
    }
    ::unlinkat(m_folder, copying.c_str(), 0);
    SetFileToRemoveOnSignal(-1, nullptr);
  }

  int m_folder;
  std::string m_name;
};

}  // namespace

std::string HiddenTemporaryName(const std::string& name, size_t limit, pid_t pid) {
  const std::string prefix = ".sorvane-" + std::to_string(pid) + "-";
  const std::string suffix = ".XXXXXX";
  std::string kept = name;
  const size_t room = limit > suffix.size() + prefix.size() ? limit - suffix.size() - prefix.size() : 0;
  if (kept.size() > room) {
    // Back to the first byte of the character the cut would split.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept.resize(cut);
  }
  return prefix + kept + suffix;
}

int RemoveLeftoverTemporaryFiles(int folder) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return 0;
  }
  static const std::string kPrefix = ".sorvane-";
  std::vector<std::string> gone;
  std::vector<std::pair<std::string, std::string>> backups;  // name, target
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    const size_t dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos || name.size() < dash + 8) continue;
    const std::string digits = name.substr(kPrefix.size(), dash - kPrefix.size());
    if (!IsNumber(digits)) continue;
    const auto pid = static_cast<pid_t>(std::stol(digits));
    // A process that still runs may be writing it; ours are in use.
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    if (name.ends_with(kBackupSuffix)) {
      const size_t start = dash + 1;
      const size_t length = name.size() - start - (sizeof kBackupSuffix - 1);
      if (name.size() > start + sizeof kBackupSuffix - 1)
        backups.emplace_back(name, name.substr(start, length));
    } else {
      gone.push_back(name);
    }
  }
  ::closedir(entries);
  int removed = 0;
  for (const std::string& name : gone) removed += ::unlinkat(folder, name.c_str(), 0) == 0 ? 1 : 0;
  for (const auto& [name, target] : backups) removed += RestoreBackup(folder, name, target) ? 1 : 0;
  return removed;
}

int NamedDescriptor(const std::string& path) {
  std::string hop = path;
  for (int step = 0; step < kMaxLinkHops && !hop.empty(); ++step) {
    const std::string name = NameOf(hop);
    if (IsNumber(name) && IsOwnDescriptorFolder(FolderOf(hop))) return std::stoi(name);
    struct stat info {};
    if (::lstat(hop.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return -1;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = ::readlink(hop.c_str(), link.data(), link.size() - 1);
    if (length <= 0) return -1;
    const std::string next(link.data(), static_cast<size_t>(length));
    hop = next.front() == '/' ? next : FolderOf(hop) + "/" + next;
  }
  return -1;
}

std::string OutputPlace(const std::string& path) {
  struct stat info {};
  const int descriptor = path == "-" ? STDOUT_FILENO : NamedDescriptor(path);
  if (descriptor >= 0) return ::fstat(descriptor, &info) == 0 ? IdentityText(info) : "descriptor " + path;
  if (::stat(path.c_str(), &info) == 0) return IdentityText(info);
  std::string target;
  int error = 0;
  if (!FollowLinks(path, target, error)) return "path " + path;
  char* folder = ::realpath(FolderOf(target).c_str(), nullptr);
  if (folder == nullptr) return "path " + target;
  std::string place = std::string("path ") + folder + "/" + NameOf(target);
  std::free(folder);
  return place;
}

bool NamesRegularFileOrNewName(const std::string& path) {
  if (path == "-" || NamedDescriptor(path) >= 0) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;  // missing, or Open says why
  return S_ISREG(info.st_mode);
}

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = {info.st_dev, info.st_ino};
  return true;
}

void OutputFile::AllowFilesWithoutName(bool allow) {
  g_filesWithoutName = allow;
}

void OutputFile::ConfineToRegularFiles() {
  g_confinedToRegularFiles = true;
}

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Fail(OutputFailure failure, int error) {
  m_failure = failure;
  m_errno = error;
  return false;
}

bool OutputFile::Open(const std::string& path, const OutputOptions& given) {
  Abandon();
  m_failure = OutputFailure::kNone;
  m_errno = 0;
  m_position = 0;
  m_length = 0;
  OutputOptions options = given;
  if (g_confinedToRegularFiles) options.regularOnly = options.noLinks = true;
  m_noLinks = options.noLinks;
  if (path == "-") return OpenDescriptor(STDOUT_FILENO, options);
  if (options.noLinks) return OpenWithoutLinks(path, options);
  if (const int descriptor = NamedDescriptor(path); descriptor >= 0) {
    // Opened anew, the file behind the descriptor would be replaced, or
    // written from its start over what the descriptor's owner wrote.
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return Fail(OutputFailure::kCannotCreate, errno);
    if (S_ISREG(info.st_mode) && info.st_nlink == 0) return Fail(OutputFailure::kDeletedFile, ENOENT);
    return OpenDescriptor(descriptor, options);
  }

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
  return OpenExisting(path, info, options);
}

bool OutputFile::OpenWithoutLinks(const std::string& path, const OutputOptions& options) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Fail(OutputFailure::kCannotCreate, errno);
    return OpenReplacing(path, nullptr) || FailOpening(path);
  }
  if (S_ISLNK(info.st_mode)) return Fail(OutputFailure::kIsLink, ELOOP);
  return OpenExisting(path, info, options);
}

bool OutputFile::OpenExisting(const std::string& path, const struct stat& info,
                              const OutputOptions& options) {
  if (S_ISDIR(info.st_mode)) return Fail(OutputFailure::kIsFolder, EISDIR);
  if (options.input != nullptr && *options.input == FileIdentity{info.st_dev, info.st_ino}) {
    return Fail(OutputFailure::kSameAsInput, EINVAL);
  }
  if (S_ISSOCK(info.st_mode)) return Fail(OutputFailure::kIsSocket, ENXIO);
  if (!S_ISREG(info.st_mode) && options.regularOnly) return Fail(OutputFailure::kNotRegular, EINVAL);
  if (!MayWrite(path, info)) return Fail(OutputFailure::kReadOnly, EACCES);
  if (!S_ISREG(info.st_mode)) {
    // A device or FIFO is a destination in itself: renaming a file over it
    // would destroy the node. O_NOCTTY keeps a terminal from becoming ours.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (m_noLinks ? O_NOFOLLOW : 0));
    if (fd < 0) return Fail(OutputFailure::kCannotCreate, errno);
    return OpenStream(fd, true, options.seeks);
  }
  // The temporary file goes beside the file itself, not beside a link to it.
  std::string target = path;
  int error = 0;
  if (!m_noLinks && !FollowLinks(path, target, error)) return Fail(OutputFailure::kCannotCreate, error);
  return OpenReplacing(target, &info) || OpenInPlace(target) || FailOpening(path);
}

bool OutputFile::FailOpening(const std::string& path) {
  // Without links the folder is opened with O_NOFOLLOW, which a link there
  // fails.
  struct stat folder {};
  const bool link = m_noLinks && ::lstat(FolderOf(path).c_str(), &folder) == 0 && S_ISLNK(folder.st_mode);
  return Fail(link ? OutputFailure::kIsLink : OutputFailure::kCannotCreate, m_errno);
}

bool OutputFile::OpenDescriptor(int fd, const OutputOptions& options) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Fail(OutputFailure::kCannotCreate, errno);
  // "sorvane --wav - lesson.txt >> lesson.txt" names the input too.
  if (options.input != nullptr && *options.input == FileIdentity{info.st_dev, info.st_ino}) {
    return Fail(OutputFailure::kSameAsInput, EINVAL);
  }
  if (S_ISDIR(info.st_mode)) return Fail(OutputFailure::kIsFolder, EISDIR);
  if (!S_ISREG(info.st_mode) && options.regularOnly) return Fail(OutputFailure::kNotRegular, EINVAL);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Fail(OutputFailure::kCannotCreate, errno);
  if ((flags & O_ACCMODE) == O_RDONLY) return Fail(OutputFailure::kCannotCreate, EBADF);
  return OpenStream(fd, false, options.seeks);
}

bool OutputFile::OpenStream(int fd, bool owned, bool seeks) {
  if (!seeks) {
    m_fd = fd;
    m_ownsDescriptor = owned;
    m_mode = Mode::kStream;
    return true;
  }
  // A stream cannot go back: the encoder writes into a scratch file that can,
  // and the stream gets the finished bytes.
  int scratch = CreateScratchFile(-1);
  if (scratch < 0) {
    const int error = errno;
    if (owned) ::close(fd);
    return Fail(OutputFailure::kCannotCreate, error);
  }
  StageInto(scratch, fd, owned, /*isStream=*/true);
  return true;
}

void OutputFile::StageInto(int scratch, int destination, bool ownsDestination, bool isStream) {
  m_fd = scratch;
  m_ownsDescriptor = true;
  m_destination = destination;
  m_ownsDestination = ownsDestination;
  m_destinationIsStream = isStream;
  m_mode = Mode::kStaged;
}

bool OutputFile::OpenReplacing(const std::string& target, const struct stat* existing) {
  m_folder = OpenFolder(FolderOf(target), m_noLinks);
  if (m_folder < 0) {
    m_errno = errno;
    return false;
  }
  m_targetName = NameOf(target);
  // What killed writers left here goes, once per folder and run.
  static std::set<std::pair<dev_t, ino_t>> cleaned;
  if (struct stat folder{};
      ::fstat(m_folder, &folder) == 0 && cleaned.emplace(folder.st_dev, folder.st_ino).second) {
    RemoveLeftoverTemporaryFiles(m_folder);
  }
  std::string hidden;
  int fd = CreateFileWithoutName(m_folder);
  if (fd < 0) {
    // The signal handler learns the name before a signal can see the file.
    TerminationSignalsHeld held;
    fd = CreateHiddenFile(m_folder, m_targetName, hidden);
    if (fd >= 0) SetFileToRemoveOnSignal(m_folder, hidden.c_str());
  }
  m_hiddenName = hidden;
  if (fd >= 0 && KeepOwnerAndMode(fd, existing, PathInFolder(m_folder, m_targetName, target))) {
    m_fd = fd;
    m_ownsDescriptor = true;
    m_targetExisted = existing != nullptr;
    m_mode = Mode::kReplace;
    return true;
  }
  // A replacement that would change who owns the file is not made; the
  // target is then written in place.
  m_errno = errno;
  if (fd >= 0) ::close(fd);
  ForgetHiddenName();
  CloseIfOpen(m_folder);
  return false;
}

bool OutputFile::OpenInPlace(const std::string& target) {
  // Non-blocking, so that a FIFO put where the file was is not waited on.
  int fd =
      ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (m_noLinks ? O_NOFOLLOW : 0));
  if (fd < 0) {
    m_errno = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    m_errno = EINVAL;
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int folder = OpenFolder(FolderOf(target), m_noLinks);
  int scratch = CreateScratchFile(folder);
  const int error = errno;
  if (scratch < 0) {
    m_errno = error;
    CloseIfOpen(folder);
    ::close(fd);
    return false;
  }
  // Kept for the backup of the old bytes while the new ones go over them.
  m_folder = folder;
  m_targetName = NameOf(target);
  StageInto(scratch, fd, /*ownsDestination=*/true, /*isStream=*/false);
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (m_fd < 0) return Fail(OutputFailure::kWriteFailed, EBADF);
  if (!WriteAll(m_fd, static_cast<const char*>(data), size, -1)) return Fail(WriteFailure(errno), errno);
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

bool OutputFile::Prepare() {
  if (m_fd < 0) return Fail(OutputFailure::kWriteFailed, EBADF);
  if (m_prepared) return true;
  if (m_mode == Mode::kReplace && ::fsync(m_fd) != 0) return Fail(WriteFailure(errno), errno);
  if (m_mode == Mode::kStaged && !m_destinationIsStream && !CheckFits(m_destination)) return false;
  m_prepared = true;
  return true;
}

bool OutputFile::Commit(std::vector<int>* folders) {
  if (m_fd < 0) return Fail(OutputFailure::kWriteFailed, EBADF);
  m_deferredFolders = folders;
  bool ok = Prepare();
  switch (ok ? m_mode : Mode::kClosed) {
    case Mode::kStream:
      // A pipe or device cannot be synced or cut; closing reports a late error.
      if (m_ownsDescriptor && ::close(m_fd) != 0) ok = Fail(OutputFailure::kWriteFailed, errno);
      m_ownsDescriptor = false;
      break;
    case Mode::kReplace:
      ok = NameReplacement();
      break;
    case Mode::kStaged:
      ok = m_destinationIsStream ? CopyScratchTo(m_destination, false) : PutInPlace(m_destination);
      if (m_destinationIsStream && m_ownsDestination) {
        if (::close(m_destination) != 0 && ok) ok = Fail(OutputFailure::kWriteFailed, errno);
        m_ownsDestination = false;
      }
      break;
    case Mode::kClosed:
      break;
  }
  Release();
  return ok;
}

bool OutputFile::NameReplacement() {
  // From here the file has a name until it is renamed: no stop in between.
  TerminationSignalsHeld held;
  if (m_hiddenName.empty()) {
    // Straight to its name when there was no file to replace.
    if (!m_targetExisted && LinkFileWithoutName(m_fd, m_folder, m_targetName)) return NameTaken();
    if (!m_targetExisted && errno != EEXIST) return Fail(OutputFailure::kWriteFailed, errno);
    std::string hidden;
    const std::string pattern = HiddenPatternIn(m_folder, m_targetName);
    for (int attempt = 0; attempt < kNameAttempts && m_hiddenName.empty(); ++attempt) {
      hidden = pattern;
      RandomizeSuffix(hidden);
      if (LinkFileWithoutName(m_fd, m_folder, hidden)) {
        m_hiddenName = hidden;
      } else if (errno != EEXIST) {
        return Fail(OutputFailure::kWriteFailed, errno);
      }
    }
    if (m_hiddenName.empty()) return Fail(OutputFailure::kWriteFailed, EEXIST);
  }
  if (::renameat(m_folder, m_hiddenName.c_str(), m_folder, m_targetName.c_str()) == 0) {
    m_hiddenName.clear();
    SetFileToRemoveOnSignal(-1, nullptr);
    return NameTaken();
  }
  const int error = errno;
  ForgetHiddenName();
  if (error != EBUSY) return Fail(OutputFailure::kWriteFailed, error);
  // The target is a mount point of its own (a bind mount), which nothing can
  // be renamed over: the complete file is copied into it instead.
  int target = ::openat(m_folder, m_targetName.c_str(),
                        O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (m_noLinks ? O_NOFOLLOW : 0));
  if (target < 0) return Fail(OutputFailure::kWriteFailed, errno);
  struct stat info {};
  bool ok = ::fstat(target, &info) == 0 && S_ISREG(info.st_mode) ? PutInPlace(target)
                                                                 : Fail(OutputFailure::kWriteFailed, EBUSY);
  ::close(target);
  return ok;
}

bool OutputFile::CheckFits(int target) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(m_length) > limit.rlim_cur) {
    return Fail(OutputFailure::kTooLarge, EFBIG);
  }
  return ReserveSpace(target);
}

bool OutputFile::PutInPlace(int target) {
  // Nothing touches the old bytes until the new ones are known to fit.
  if (!CheckFits(target)) return false;
  InPlaceBackup backup(m_folder, m_targetName, target);
  TerminationSignalsHeld held;
  if (CopyScratchTo(target, true) && ::ftruncate(target, static_cast<off_t>(m_length)) == 0 &&
      ::fsync(target) == 0) {
    return true;
  }
  const int error = errno;
  // A write error midway leaves the file torn: the old bytes go back.
  backup.RestoreInto(target);
  return m_failure != OutputFailure::kNone ? false : Fail(WriteFailure(error), error);
}

bool OutputFile::ReserveSpace(int target) {
  if (m_length == 0) return true;
  int result = 0;
  do {
    result = ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(m_length));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return Fail(WriteFailure(errno), errno);
  // Without fallocate: what the file does not hold yet must be free.
  struct stat info {};
  struct statvfs disk {};
  if (::fstat(target, &info) != 0 || ::fstatvfs(target, &disk) != 0) return true;
  const int64_t held = static_cast<int64_t>(info.st_blocks) * 512;
  const auto free = static_cast<int64_t>(disk.f_bavail * disk.f_frsize);
  if (m_length - held > free) return Fail(OutputFailure::kDiskFull, ENOSPC);
  return true;
}

bool OutputFile::CopyScratchTo(int destination, bool atStart) {
  int64_t offset = 0;
  std::vector<char> block(kCopyBlock);
  while (offset < m_length) {
    const auto want = static_cast<size_t>(std::min<int64_t>(m_length - offset, kCopyBlock));
    ssize_t got = ::pread(m_fd, block.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Fail(OutputFailure::kWriteFailed, got < 0 ? errno : EIO);
    if (!WriteAll(destination, block.data(), static_cast<size_t>(got), atStart ? offset : -1)) {
      return Fail(WriteFailure(errno), errno);
    }
    offset += got;
  }
  return true;
}

bool OutputFile::NameTaken() {
  if (m_deferredFolders == nullptr) return SyncFolder();
  const int folder = ::fcntl(m_folder, F_DUPFD_CLOEXEC, 0);
  if (folder < 0) return SyncFolder();
  m_deferredFolders->push_back(folder);
  return true;
}

bool SyncFolders(std::vector<int>& folders) {
  int failure = 0;
  for (int folder : folders) {
    if (::fsync(folder) != 0 && errno != EBADF && errno != EINVAL && failure == 0) failure = errno;
    ::close(folder);
  }
  folders.clear();
  errno = failure;
  return failure == 0;
}

bool OutputFile::SyncFolder() {
  // The new name lasts through a power cut only once its folder is on disk.
  // A folder opened only to be searched cannot be synced, nor can some file
  // systems' folders.
  if (::fsync(m_folder) == 0 || errno == EBADF || errno == EINVAL) return true;
  return Fail(OutputFailure::kWriteFailed, errno);
}

void OutputFile::ForgetHiddenName() {
  if (m_hiddenName.empty()) return;
  TerminationSignalsHeld held;
  ::unlinkat(m_folder, m_hiddenName.c_str(), 0);
  SetFileToRemoveOnSignal(-1, nullptr);
  m_hiddenName.clear();
}

void OutputFile::Release() {
  if (m_fd >= 0 && m_ownsDescriptor) ::close(m_fd);
  m_fd = -1;
  m_ownsDescriptor = false;
  if (m_destination >= 0 && m_ownsDestination) ::close(m_destination);
  m_destination = -1;
  m_ownsDestination = false;
  ForgetHiddenName();
  CloseIfOpen(m_folder);
  m_targetName.clear();
  m_mode = Mode::kClosed;
  m_prepared = false;
}

void OutputFile::Abandon() {
  Release();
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
    case OutputFailure::kIsSocket:
      return "it is a socket, which is never written; use a FIFO or standard output instead";
    case OutputFailure::kNotRegular:
      return "it is not a regular file";
    case OutputFailure::kIsLink:
      return "it is a symbolic link, which is never written through here";
    case OutputFailure::kDeletedFile:
      return "it names a descriptor whose file was deleted, so nothing written there could be kept";
    case OutputFailure::kDiskFull:
      return "the disk is full";
    case OutputFailure::kTooLarge:
      return "file too large: it passes the file-size limit (ulimit -f)";
    case OutputFailure::kCannotCreate:
    case OutputFailure::kWriteFailed:
      break;
  }
  return std::strerror(m_errno);
}
