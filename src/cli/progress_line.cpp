// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/process/stop_signals.h"

namespace {

constexpr char kClearLine[] = "\r\033[K";
// After the text: what an earlier, longer line left to the right of it goes.
constexpr char kClearRest[] = "\033[K";

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) return;  // a terminal that fails loses its progress, nothing else
    text += written;
    length -= static_cast<size_t>(written);
  }
}

std::string ClockText(std::chrono::seconds left) {
  const auto seconds = static_cast<unsigned long long>(left.count());
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", seconds / 60, seconds % 60);
  }
  return text;
}

std::string BytesText(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
  auto value = static_cast<double>(bytes) / 1000;
  size_t unit = 0;
  for (; value >= 999.95 && unit + 1 < std::size(kUnits); ++unit) value /= 1000;
  char text[32];
  std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

std::optional<std::chrono::seconds> TimeLeft(std::chrono::steady_clock::duration elapsed, uint32_t done,
                                             uint32_t total) {
  if (done == 0 || done >= total || elapsed < kSettleTime) return std::nullopt;
  const double seconds = std::chrono::duration<double>(elapsed).count() * (total - done) / done;
  // Rounded up: "0:00 left" only when nothing is.
  return std::chrono::seconds(static_cast<int64_t>(seconds) + (seconds > static_cast<int64_t>(seconds)));
}

std::string ProgressText(uint32_t done, uint32_t total, uint64_t bytes,
                         std::optional<std::chrono::seconds> left) {
  const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(uint64_t{done} * 100 / total);
  std::string text =
      std::to_string(done) + '/' + std::to_string(total) + " characters (" + std::to_string(percent) + "%)";
  if (left) text += ", " + ClockText(*left) + " left";
  return text + ", " + BytesText(bytes);
}

ProgressLine::ProgressLine(int fd, Clock clock) : m_fd(fd), m_clock(std::move(clock)) {}

ProgressLine::~ProgressLine() {
  Clear();
}

void ProgressLine::Update(uint32_t done, uint32_t total, uint64_t bytes) {
  const auto now = m_clock();
  if (!m_shown) m_started = now;
  if (m_shown && done < total && now - m_lastDrawn < kInterval) return;
  const std::string line =
      '\r' + ProgressText(done, total, bytes, TimeLeft(now - m_started, done, total)) + kClearRest;
  if (!m_shown) ClearLineOnSignal(m_fd);
  m_shown = true;
  m_lastDrawn = now;
  WriteAll(m_fd, line.data(), line.size());
}

void ProgressLine::Clear() {
  if (!m_shown) return;
  WriteAll(m_fd, kClearLine, sizeof kClearLine - 1);
  ClearLineOnSignal(-1);
  m_shown = false;
}
