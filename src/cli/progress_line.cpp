// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/process/quit_signals.h"

namespace {

constexpr char kClearLine[] = "\r\033[K";

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;  // a terminal that fails loses its progress, nothing else
    text += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace

ProgressLine::ProgressLine(int fd, Clock clock) : m_fd(fd), m_clock(std::move(clock)) {}

ProgressLine::~ProgressLine() {
  Clear();
}

void ProgressLine::Update(uint32_t done, uint32_t total) {
  const auto now = m_clock();
  if (m_shown && done < total && now - m_lastDrawn < kInterval) return;
  const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(uint64_t{done} * 100 / total);
  char line[80];
  const int length = std::snprintf(line, sizeof line, "\r%u/%u characters (%u%%)", done, total, percent);
  if (!m_shown) ClearLineOnSignal(m_fd);
  m_shown = true;
  m_lastDrawn = now;
  if (length > 0) WriteAll(m_fd, line, static_cast<size_t>(length));
}

void ProgressLine::Clear() {
  if (!m_shown) return;
  WriteAll(m_fd, kClearLine, sizeof kClearLine - 1);
  ClearLineOnSignal(-1);
  m_shown = false;
}
