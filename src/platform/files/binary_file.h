// SPDX-License-Identifier: GPL-3.0-or-later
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

// A binary file opened for one load. Opening reports failure by returning
// false; a read error after a successful open throws FileError. Saves go
// through OutputFile.
class BinaryFile {
 public:
  BinaryFile() = default;
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Opens an existing regular file for reading. Returns false when it is
  // missing, unreadable, or not a regular file (a folder, a FIFO, a device),
  // without ever blocking on it.
  bool OpenRead(const std::string& path);
  // Opens path for reading as a file or a stream: a regular file, or a FIFO,
  // a pipe (/dev/fd/N of "<(command)"), a terminal or another device. A FIFO
  // is waited on until it has a writer, as any program reading it would.
  // Returns false for a folder or what cannot be opened for reading.
  bool OpenReadStream(const std::string& path);
  // Reads the process's standard input, whatever it is (a pipe, a terminal,
  // a file), through a descriptor of its own; standard input itself stays
  // open. Returns false when standard input is closed.
  bool OpenStandardInput();
  // Reads up to size bytes; fewer only at the end of the file.
  size_t Read(void* destination, size_t size);
  // Ends the load.
  bool Close();

  bool IsOpen() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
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
