#include "platform/wav_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "platform/wave_out.h"

namespace {

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

WavFileWriter::~WavFileWriter() {
  Abandon();
}

bool WavFileWriter::Open(const std::string& path) {
  Abandon();
  m_temporary = path + ".XXXXXX";
  int fd = ::mkstemp(m_temporary.data());
  if (fd < 0) return false;
  m_file = ::fdopen(fd, "wb");
  if (m_file == nullptr) {
    ::close(fd);
    ::unlink(m_temporary.c_str());
    return false;
  }
  m_target = path;
  m_samples = 0;
  m_failed = !WriteHeader();
  return !m_failed;
}

bool WavFileWriter::Append(const uint8_t* samples, size_t count) {
  if (m_file == nullptr || m_failed) return false;
  if (m_samples + count > kMaxSamples || std::fwrite(samples, 1, count, m_file) != count) {
    m_failed = true;
    return false;
  }
  m_samples += count;
  return true;
}

bool WavFileWriter::Finish() {
  if (m_file == nullptr) return false;
  bool ok = !m_failed && std::fseek(m_file, 0, SEEK_SET) == 0 && WriteHeader() && std::fflush(m_file) == 0 &&
            ::fsync(::fileno(m_file)) == 0;
  ok = std::fclose(m_file) == 0 && ok;
  m_file = nullptr;
  // mkstemp made the file 0600; an exported recording is not private.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ok = ok && ::chmod(m_temporary.c_str(), 0666 & ~mask) == 0;
  ok = ok && ::rename(m_temporary.c_str(), m_target.c_str()) == 0;
  if (!ok) ::unlink(m_temporary.c_str());
  return ok;
}

bool WavFileWriter::WriteHeader() {
  const auto dataBytes = static_cast<uint32_t>(m_samples);
  std::array<uint8_t, 44> header{'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                                 ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0,   0,   0,   0,   0,   0,
                                 0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
  PutLittleEndian(&header[4], 36 + dataBytes, 4);
  PutLittleEndian(&header[24], kWaveSampleRate, 4);  // samples per second
  PutLittleEndian(&header[28], kWaveSampleRate, 4);  // bytes per second
  PutLittleEndian(&header[40], dataBytes, 4);
  return std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
}

void WavFileWriter::Abandon() {
  if (m_file == nullptr) return;
  std::fclose(m_file);
  m_file = nullptr;
  ::unlink(m_temporary.c_str());
}
