#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by reads that fail after the file was opened (an I/O error, a file
// on a vanished network share).
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A binary file opened for one load or one save. Opening reports failure by
// returning false; a read error after a successful open throws FileError.
class BinaryFile {
 public:
  BinaryFile() = default;
  // Closes the file. An unfinished save is abandoned: the target keeps its old
  // content.
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Opens an existing regular file for reading. Returns false when it is
  // missing, unreadable, or not a regular file (a folder, a FIFO, a device),
  // without ever blocking on it.
  bool OpenRead(const std::string& path);
  // Opens path for writing. The bytes go to a temporary file beside it, which
  // Close renames over path: the file is replaced whole or not at all, so a
  // crash or a full disk never leaves it short or empty. Returns false when
  // the folder cannot be written.
  bool OpenWrite(const std::string& path);

  // Reads up to size bytes; fewer only at the end of the file.
  size_t Read(void* destination, size_t size);
  // Writes all size bytes; false when that failed.
  bool Write(const void* source, size_t size);
  // Pushes written bytes to the disk; false when that failed.
  bool Flush();
  // Ends the load or save. For a save, replaces the target with what was
  // written and returns false (leaving the target untouched) when any write,
  // flush or the replacement failed.
  bool Close();

  bool IsOpen() const { return m_fd >= 0; }

 private:
  void Abandon();

  int m_fd = -1;
  bool m_writing = false;
  bool m_writeFailed = false;
  std::string m_target;     // the file a save replaces
  std::string m_temporary;  // where a save writes until Close
};

// Reads a BinaryFile through a buffer of fixed size, the way the document
// loads a practice text. Only loading is supported.
class LoadArchive {
 public:
  static constexpr size_t kDefaultBufferSize = 4096;

  explicit LoadArchive(BinaryFile& file, size_t bufferSize = kDefaultBufferSize);

  bool IsLoading() const { return true; }
  bool IsStoring() const { return false; }
  // Reads up to size bytes; fewer only at the end of the file. Throws
  // FileError on a read error.
  size_t Read(void* destination, size_t size);
  // Drops what is buffered; the file itself stays open.
  void Close();

 private:
  BinaryFile& m_file;
  std::vector<uint8_t> m_buffer;
  size_t m_position = 0;
  size_t m_end = 0;
};
