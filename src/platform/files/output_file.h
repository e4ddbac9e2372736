// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The open descriptor path names through /dev/stdout, /dev/fd/N,
// /proc/self/fd/N or a symbolic link to one of them; -1 when it names none.
// Such a path is written through the descriptor itself, as "-" writes
// standard output: opening it anew would replace or overwrite the file behind
// the descriptor from its start.
int NamedDescriptor(const std::string& path);

// Where path would write, for telling two spellings of one output apart: the
// device and inode of the file it names, or, when there is none yet, the
// folder (resolved) and name that following its links leads to.
std::string OutputPlace(const std::string& path);

// True when path is a regular file or a name that does not exist yet:
// neither a device, a FIFO, a socket, a folder nor a descriptor.
bool NamesRegularFileOrNewName(const std::string& path);

// Why an OutputFile failed.
enum class OutputFailure {
  kNone,
  kReadOnly,      // the target exists and may not be written
  kSameAsInput,   // the target is the file being read
  kIsFolder,      // the target is a folder
  kIsSocket,      // the target is a socket, which is never written
  kNotRegular,    // OutputOptions::regularOnly, and the target is a FIFO or a device
  kIsLink,        // OutputOptions::noLinks, and the target or its folder is a symbolic link
  kDeletedFile,   // the target names a descriptor whose file was deleted
  kCannotCreate,  // the target cannot be opened or made (FailureText() gives the system's reason)
  kDiskFull,      // a write ran out of space
  kTooLarge,      // a write passed the process's file-size limit (ulimit -f)
  kWriteFailed,   // any other write, flush or rename error (FailureText() gives the system's reason)
};

struct OutputOptions {
  // The file the output is made from: writing over it is refused, however
  // it is named (hard or symbolic link, or standard output redirected to it).
  const FileIdentity* input = nullptr;
  // The encoder goes back to fill in its header (FLAC, MP3): a device, FIFO
  // or standard output then gets the bytes only once they are complete.
  bool seeks = false;
  // Writes only a regular file, or makes a missing one. A FIFO or a device
  // is left alone and never opened, so nothing waits for a reader (the
  // settings file, written while the program quits).
  bool regularOnly = false;
  // Reaches the target without following a symbolic link: the target and
  // the folder that holds it (its last step) may not be links, and a link
  // put there meanwhile is replaced, never written through. For a folder
  // others may write to (a course's), where a link under an output's name
  // would aim the write at any file of the user's.
  bool noLinks = false;
};

// One file written from start to end the way a user expects a save to behave:
// a regular file is never left worse than it was, nothing is left behind when
// the write fails or is stopped, and what the user set up in the file system
// is kept. What each kind of target gets:
//
// - A missing target, or a regular target in a folder the user may write:
//   the bytes go to a file without a name in the target's folder (O_TMPFILE),
//   which Commit names with linkat and renames over the old file. A process
//   stopped at any point leaves nothing, and one killed by SIGKILL leaves
//   nothing but in the instant between the name and the rename, when its
//   file is left under a hidden name (as below). Where the file
//   system refuses O_TMPFILE, the file gets a hidden name instead
//   (".sorvane-PID-NAME.xxxxxx", NAME cut at a character boundary to the
//   folder's name limit), which is removed through the folder's descriptor,
//   so moving the folder meanwhile leaks nothing, and which the signal handler
//   of ExitOnTerminationSignals removes too. Only SIGKILL leaves one behind:
//   opening a target removes the hidden files of ours in its folder whose
//   process is gone. The replacement keeps the old file's mode, owner and
//   group, its access ACL and its user.* extended attributes; the old file's
//   other hard links keep the old contents.
// - A regular target written in place: when its folder is read-only, when its
//   owner could not be kept by a replacement, when no temporary file can be
//   made beside it, or when the rename is refused because the target is a
//   mount point of its own (a bind mount). The old bytes are not touched while
//   the output is made: it goes to a scratch file without a name first (beside
//   the target when possible, else in $TMPDIR or /tmp). Only Commit, once the
//   whole output exists, checks it against the file-size limit, reserves its
//   space on the target's disk (fallocate, or the free space where that is not
//   supported), and copies it over the old bytes with SIGINT, SIGTERM and
//   SIGHUP held off, then cuts the file to length. So a full disk, an encoder
//   error or a stop leaves the old file byte for byte. Where the folder takes
//   one and the disk has room, a copy of the old file is kept beside it
//   during that final copy (".sorvane-PID-NAME.~backup", synced before the
//   first new byte goes over the old ones): an I/O error midway puts it back
//   at once, and after SIGKILL or a power cut the next run that opens a
//   target in that folder puts it back (RemoveLeftoverTemporaryFiles), so the
//   file is old or new, never torn, once that run has looked. The copy costs
//   a read and write of the old file (about 4 ms per megabyte on ext4 with
//   its sync; nothing where the file system shares blocks). In a read-only
//   folder there is no room for it: SIGKILL, a power cut or an I/O error
//   during the final copy, which goes from page cache to page cache in about
//   0.6 ms per megabyte, can leave the file torn there. A SIGINT, SIGTERM or
//   SIGHUP then lets it finish and the export succeed (FinishDespiteStops).
// - A device, a FIFO, "-" (standard output) or a path naming an open
//   descriptor (NamedDescriptor) is written as it stands,
//   streaming; nothing can be cut or renamed there. With OutputOptions::seeks
//   the output is made in a scratch file and streamed on Commit. Standard
//   output is compared with the input like any other target.
// - A socket is refused: nothing connects to a listening program.
// - A symbolic link is followed to its target, which is created when missing.
// - A target the user may not write (no write permission, or no write bit at
//   all, which is respected even for root) is refused and left untouched, and
//   so is the file given as the input.
//
// Every call reports failure by returning false; Failure() and FailureText()
// say why. A write past the file-size limit fails as kTooLarge only where
// SIGXFSZ is ignored (ExitOnTerminationSignals ignores it); otherwise the
// signal ends the process.
// Not thread-safe; one object per write, and one write at a time in a process
// (the signal handler knows one temporary name).
class OutputFile {
 public:
  OutputFile() = default;
  // Abandons an uncommitted write.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens path for writing.
  bool Open(const std::string& path, const OutputOptions& options = {});
  // Writes all size bytes at the current position.
  bool Write(const void* data, size_t size);
  // Moves the position to offset bytes from the start (an encoder going back
  // to fill in its header). False on a stream opened without
  // OutputOptions::seeks.
  bool Seek(int64_t offset);
  int64_t Position() const { return m_position; }
  // The length of what was written so far: the furthest byte, in bytes.
  int64_t Length() const { return m_length; }
  // Everything that may fail slowly before Commit, so that the files of a set
  // are then put in place within moments: flushes the bytes to disk, or, for
  // a file written in place, checks the file-size limit and reserves the
  // space. Commit calls it when it was not called.
  bool Prepare();
  // Puts the written bytes in place: flushes them, names the new file and
  // syncs its folder, or copies them into the target or stream. Given
  // folders, the sync of the folder is left to SyncFolders (its descriptor
  // goes into folders), so that the files of a set take their names within
  // microseconds of each other rather than one folder sync apart.
  bool Commit(std::vector<int>* folders = nullptr);
  // Drops an uncommitted write: the temporary file goes, the target stays.
  void Abandon();

  // The name of the temporary file in the target's folder while it has one
  // (only where O_TMPFILE is refused), else empty.
  const std::string& TemporaryName() const { return m_hiddenName; }

  OutputFailure Failure() const { return m_failure; }
  // A short English reason for the failure ("the disk is full").
  std::string FailureText() const;

  // For tests: act as if no file system took O_TMPFILE, so that the hidden
  // names are used. True by default.
  static void AllowFilesWithoutName(bool allow);
  // Every Open from then on in this process acts as if regularOnly and
  // noLinks were set: for a process that writes only into a folder it does
  // not trust (a course's renderers).
  static void ConfineToRegularFiles();

 private:
  enum class Mode { kClosed, kReplace, kStaged, kStream };

  bool Fail(OutputFailure failure, int error);
  bool OpenDescriptor(int fd, const OutputOptions& options);
  bool OpenWithoutLinks(const std::string& path, const OutputOptions& options);
  // After the checks every existing target gets, the open its kind takes.
  bool OpenExisting(const std::string& path, const struct stat& info, const OutputOptions& options);
  // Fails an open whose replacement or in-place write could not start.
  bool FailOpening(const std::string& path);
  bool OpenStream(int fd, bool owned, bool seeks);
  // The encoder writes into scratch; Commit copies it to destination.
  void StageInto(int scratch, int destination, bool ownsDestination, bool isStream);
  bool OpenReplacing(const std::string& target, const struct stat* existing);
  bool OpenInPlace(const std::string& target);
  bool NameReplacement();
  // After the new name: syncs the folder, or leaves it to SyncFolders.
  bool NameTaken();
  bool CheckFits(int target);
  bool PutInPlace(int target);
  bool ReserveSpace(int target);
  bool CopyScratchTo(int destination, bool atStart);
  bool SyncFolder();
  void ForgetHiddenName();
  void Release();

  Mode m_mode = Mode::kClosed;
  int m_fd = -1;  // where Write puts the bytes
  bool m_ownsDescriptor = false;
  int m_folder = -1;                              // the target's folder (kReplace)
  std::vector<int>* m_deferredFolders = nullptr;  // where Commit leaves folders to sync
  std::string m_targetName;
  bool m_targetExisted = false;
  bool m_noLinks = false;  // OutputOptions::noLinks of this write
  std::string m_hiddenName;
  int m_destination = -1;  // kStaged: the target, or the stream
  bool m_ownsDestination = false;
  bool m_destinationIsStream = false;
  bool m_prepared = false;
  int64_t m_position = 0;
  int64_t m_length = 0;
  OutputFailure m_failure = OutputFailure::kNone;
  int m_errno = 0;
};

// The hidden name of a temporary file of process pid for a target called
// name in a folder whose names may be limit bytes long:
// ".sorvane-PID-" + name + ".XXXXXX", with name cut at a UTF-8 character
// boundary when the whole would be too long.
std::string HiddenTemporaryName(const std::string& name, size_t limit, pid_t pid);

// Removes from the folder open as descriptor folder the hidden temporary
// files that processes of this program left when they were killed: names
// made by HiddenTemporaryName whose process no longer runs, regular files of
// this user. The copy an in-place write kept of its target is put back over
// that target first (or under its name, when it was removed since). Returns
// how many were removed or put back.
int RemoveLeftoverTemporaryFiles(int folder);

// Syncs and closes the folders that OutputFile::Commit left to be synced, so
// that the names it gave last through a power cut. False, with errno set,
// when one could not be synced (every one is closed).
bool SyncFolders(std::vector<int>& folders);
