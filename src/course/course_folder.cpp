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
#include <optional>
#include <string_view>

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

// MPEG audio layer III: the fields of a frame's four-byte header.
struct Mp3Frame {
  uint32_t bytes = 0;     // the whole frame, header included
  uint32_t samples = 0;   // a channel's samples in it
  uint32_t sideInfo = 0;  // bytes between the header and the frame's data
};

std::optional<Mp3Frame> Mp3FrameAt(std::string_view bytes, size_t at) {
  if (at + 4 > bytes.size()) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
  if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) return std::nullopt;
  const int version = (byte(1) >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
  const int layer = (byte(1) >> 1) & 3;    // 1: layer III
  const int bitrateIndex = byte(2) >> 4;
  const int rateIndex = (byte(2) >> 2) & 3;
  if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
    return std::nullopt;
  static constexpr uint32_t kMpeg1Kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr uint32_t kMpeg2Kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr uint32_t kRates[] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const uint32_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const uint32_t kbps = (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[bitrateIndex];
  const bool mono = (byte(3) >> 6) == 3;
  Mp3Frame frame;
  frame.samples = mpeg1 ? 1152 : 576;
  frame.bytes = (mpeg1 ? 144000 : 72000) * kbps / rate + ((byte(2) >> 1) & 1);
  frame.sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  return frame;
}

uint32_t Mp3RateAt(std::string_view bytes, size_t at) {
  const int version = (static_cast<uint8_t>(bytes[at + 1]) >> 3) & 3;
  static constexpr uint32_t kRates[] = {44100, 48000, 32000};
  return kRates[(static_cast<uint8_t>(bytes[at + 2]) >> 2) & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
}

// Where the frames start: after an ID3v2 tag, whose size is four 7-bit bytes.
size_t Mp3FramesStart(std::string_view bytes) {
  if (bytes.size() < 10 || !bytes.starts_with("ID3")) return 0;
  size_t size = 0;
  for (int i = 6; i < 10; ++i)
    size = size << 7 | (static_cast<uint8_t>(bytes[static_cast<size_t>(i)]) & 0x7F);
  const bool footer = (static_cast<uint8_t>(bytes[5]) & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

}  // namespace

double Mp3Seconds(std::string_view bytes) {
  const size_t start = Mp3FramesStart(bytes);
  const std::optional<Mp3Frame> first = Mp3FrameAt(bytes, start);
  if (!first) return 0;
  const uint32_t rate = Mp3RateAt(bytes, start);
  // LAME's own delay, 576 samples, and the decoder's, 529: what a player
  // skips when the stream does not say.
  int64_t skipped = 576 + 529;
  size_t at = start;
  const size_t tagAt = start + 4 + first->sideInfo;
  const std::string_view tag = tagAt < bytes.size() ? bytes.substr(tagAt, 4) : std::string_view();
  if (tag == "Xing" || tag == "Info") {
    // The length tag is a frame of no audio; its LAME part gives the delay
    // and the padding at the end, 12 bits each, 21 bytes in.
    const size_t lame = bytes.find("LAME", start);
    if (lame != std::string_view::npos && lame + 24 <= start + first->bytes) {
      const auto byte = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[lame + i]));
      };
      const uint32_t delay = byte(21) << 4 | byte(22) >> 4;
      const uint32_t padding = (byte(22) & 0x0F) << 8 | byte(23);
      skipped = static_cast<int64_t>(delay) + padding;
    }
    at += first->bytes;
  }
  int64_t samples = 0;
  for (std::optional<Mp3Frame> frame = Mp3FrameAt(bytes, at); frame; frame = Mp3FrameAt(bytes, at)) {
    if (at + frame->bytes > bytes.size()) break;  // a frame cut short is not played
    samples += frame->samples;
    at += frame->bytes;
  }
  return samples > skipped ? static_cast<double>(samples - skipped) / rate : 0;
}

namespace {

std::string_view Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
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
  // Appended, not "'" + path: GCC 12 at -O3 warns falsely of an overlap there.
  return std::string("'")
      .append(inRecords ? RecordPath(name) : Path(name))
      .append("' is ")
      .append(KindOf(info.st_mode));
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
  // An MP3 without a length tag (LAME writes none when the tag does not fit
  // in a frame of the stream's bitrate, as at 32 kbit/s) is only estimated by
  // the decoder, from its size: its frames are counted instead.
  if (Extension(name) == ".mp3") {
    if (const double seconds = Mp3Seconds(Read(name).value_or(std::string())); seconds > 0) return seconds;
  }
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
