// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The length of an MP3 stream in seconds, from its frames: those of layer
// III after an ID3v2 tag, less the encoder's delay and padding as its LAME
// tag gives them (LAME's usual 1,105 samples without one); 0 for no MP3.
double Mp3Seconds(std::string_view bytes);

// What a file held when the build wrote it, or holds now.
struct FileContent {
  uint64_t bytes = 0;
  int64_t modified = 0;  // nanoseconds since the epoch
  std::string sha256;    // hex
  bool operator==(const FileContent& other) const { return bytes == other.bytes && sha256 == other.sha256; }
};

// The folder a course is built into, and the folder of the build's records
// inside it. A club's shared folder may hold anything under the build's
// names: every name is looked at and opened here without following a
// symbolic link, so that a link put there can never aim a read, a removal
// or (through OutputOptions::noLinks) a write at a file outside the folder.
// The folder itself may be a link the user made: it is resolved once, and
// the paths given out are the resolved ones.
class CourseFolder {
 public:
  CourseFolder() = default;
  ~CourseFolder();
  CourseFolder(const CourseFolder&) = delete;
  CourseFolder& operator=(const CourseFolder&) = delete;

  // Makes the folder when missing and opens it. False with the reason in
  // error.
  bool Open(const std::string& folder, std::string& error);
  // Makes the folder of the build's records, name in the folder, when
  // missing and opens it. False with the reason in error: it is a link or no
  // folder at all, or cannot be made.
  bool OpenRecords(const std::string& name, std::string& error);

  // The paths of name in the folder and in the records' folder.
  std::string Path(const std::string& name) const;
  std::string RecordPath(const std::string& name) const;

  // What the build may find under a name of its own.
  enum class Expect { kFile, kFolder };
  // Why the build may not use name (in the records' folder with inRecords):
  // "'PATH' is a symbolic link", a folder, a FIFO, a device, a socket, or for
  // a folder, a file. Empty when name is missing or what is expected.
  std::string Refusal(const std::string& name, Expect expect = Expect::kFile, bool inRecords = false) const;

  // The bytes of a regular file; nullopt when name is missing or anything
  // else (never waits on a FIFO).
  std::optional<std::string> Read(const std::string& name, bool inRecords = false) const;
  // Its size, time and (when hashed) hash; nullopt as for Read.
  std::optional<FileContent> Content(const std::string& name, bool hashed = true) const;
  // The length of the audio file name as a decoder finds it, in seconds; 0
  // when it cannot be read.
  double AudioSeconds(const std::string& name) const;
  // Removes a regular file, never a link's target; false when it is not one.
  bool Remove(const std::string& name, bool inRecords = false) const;

 private:
  int FolderOf(bool inRecords) const { return inRecords ? m_records : m_folder; }
  // name opened for reading when it is a regular file; -1 otherwise.
  int OpenRegular(const std::string& name, bool inRecords) const;

  std::string m_path;
  std::string m_recordsName;
  int m_folder = -1;
  int m_records = -1;
};
