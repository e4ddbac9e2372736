#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The identity of a file on disk: two paths name the same file (through hard
// or symbolic links) exactly when their identities are equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file path names, following symbolic links; false when
// it cannot be looked up.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// Why an OutputFile failed.
enum class OutputFailure {
  kNone,
  kReadOnly,      // the target exists and may not be written
  kSameAsInput,   // the target is the file being read
  kIsFolder,      // the target is a folder
  kCannotCreate,  // the target cannot be opened or made (FailureText() gives the system's reason)
  kDiskFull,      // a write ran out of space
  kWriteFailed,   // any other write, flush or rename error (FailureText() gives the system's reason)
};

// One file written from start to end the way a user expects a save to behave:
// it never destroys what it writes over and keeps what the user set up in the
// file system.
//
// - A missing target, or a regular target in a folder the user may write, is
//   written to a temporary file beside it (a hidden name within the file
//   system's name limit) that Commit renames over it, so a failed or abandoned
//   write leaves the old file whole. A replaced file keeps its mode and owner.
// - A regular target whose folder is read-only, or whose owner cannot be kept,
//   is written in place and cut to length on Commit.
// - A device, a FIFO, a socket or "-" (standard output) is written in place,
//   streaming; nothing can be cut or renamed there.
// - A symbolic link is followed to its target, which is created when missing.
// - A target the user may not write (no write permission, or no write bit at
//   all, which is respected even for root) is refused and left untouched, and
//   so is the file given as the input.
//
// Every call reports failure by returning false; Failure() and FailureText()
// say why.
// Not thread-safe; one object per write.
class OutputFile {
 public:
  OutputFile() = default;
  // Abandons an uncommitted write.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path for writing. input, when given, is the file the output is made
  // from: writing over it is refused.
  bool Open(const std::string& path, const FileIdentity* input = nullptr);
  // Writes all size bytes at the current position.
  bool Write(const void* data, size_t size);
  // Moves the position to offset bytes from the start (an encoder going back
  // to fill in its header). False on a stream, which cannot seek.
  bool Seek(int64_t offset);
  int64_t Position() const { return m_position; }
  // The length of what was written so far: the furthest byte, in bytes.
  int64_t Length() const { return m_length; }
  // Puts the written bytes in place: flushes them and renames the temporary
  // file over the target, or cuts an in-place file to what was written.
  bool Commit();
  // Drops an uncommitted write: the temporary file goes, the target stays.
  void Abandon();

  // True for a device, FIFO, socket or standard output: no seeking, no rename.
  bool IsStream() const { return m_mode == Mode::kStream; }
  // The temporary file while one exists, else empty. Stays valid until Commit
  // or Abandon, so a signal handler may unlink it.
  const char* TemporaryPath() const { return m_temporary.c_str(); }

  OutputFailure Failure() const { return m_failure; }
  // A short English reason for the failure ("the disk is full").
  std::string FailureText() const;

 private:
  enum class Mode { kClosed, kReplace, kInPlace, kStream };

  bool Fail(OutputFailure failure, int error);
  bool OpenStream(int fd, bool owned);
  bool OpenReplacing(const std::string& target, const struct stat* existing);
  bool OpenInPlace(const std::string& target);

  Mode m_mode = Mode::kClosed;
  int m_fd = -1;
  bool m_ownsDescriptor = false;
  std::string m_target;
  std::string m_temporary;
  int64_t m_position = 0;
  int64_t m_length = 0;
  OutputFailure m_failure = OutputFailure::kNone;
  int m_errno = 0;
};
