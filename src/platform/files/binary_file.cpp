// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

BinaryFile::~BinaryFile() {
  Close();
}

bool BinaryFile::OpenRead(const std::string& path) {
  Close();
  // Non-blocking, so that opening a FIFO without a writer returns at once
  // and can be refused below instead of hanging the window.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_fd = fd;
  return true;
}

bool BinaryFile::OpenReadStream(const std::string& path) {
  Close();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  if (S_ISREG(info.st_mode)) return OpenRead(path);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

bool BinaryFile::OpenStandardInput() {
  Close();
  m_fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  return m_fd >= 0;
}

size_t BinaryFile::Read(void* destination, size_t size) {
  if (m_fd < 0) throw FileError("the file is not open");
  auto* out = static_cast<uint8_t*>(destination);
  size_t total = 0;
  while (total < size) {
    ssize_t got = ::read(m_fd, out + total, size - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(std::strerror(errno));
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  return total;
}

bool BinaryFile::Close() {
  if (m_fd < 0) return false;
  ::close(m_fd);
  m_fd = -1;
  return true;
}

LoadArchive::LoadArchive(BinaryFile& file, size_t bufferSize) : m_file(file), m_buffer(bufferSize) {}

size_t LoadArchive::Read(void* destination, size_t size) {
  auto* out = static_cast<uint8_t*>(destination);
  size_t total = 0;
  while (total < size) {
    if (m_position == m_end) {
      m_position = 0;
      m_end = m_file.Read(m_buffer.data(), m_buffer.size());
      if (m_end == 0) break;
    }
    size_t take = std::min(size - total, m_end - m_position);
    std::memcpy(out + total, m_buffer.data() + m_position, take);
    m_position += take;
    total += take;
  }
  return total;
}

void LoadArchive::Close() {
  m_position = m_end = 0;
}
