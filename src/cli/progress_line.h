// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The one-line progress of an export on a terminal, "1234/65536 characters
// (1%), 1:05 left, 3.2 MB", rewritten in place on descriptor fd. Update draws
// at most once every kInterval, and always the last character, so a slow
// export still moves at least once a second and a fast one does not flood
// the terminal. The line is cleared however the export ends: by Clear or the
// destructor on a return, and by the export's signal handler on SIGINT,
// SIGTERM, SIGHUP or SIGPIPE. Written straight to the descriptor so that it
// never mixes with buffered output.
class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kInterval{250};

  explicit ProgressLine(int fd, Clock clock = &std::chrono::steady_clock::now);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // done of total characters are rendered, and bytes written so far.
  void Update(uint32_t done, uint32_t total, uint64_t bytes);
  // Wipes the line when one is shown.
  void Clear();

 private:
  int m_fd;
  Clock m_clock;
  bool m_shown = false;
  std::chrono::steady_clock::time_point m_started{};
  std::chrono::steady_clock::time_point m_lastDrawn{};
};

// The time an export still takes at the rate it went at so far: elapsed for
// done of total characters. None until it has run for kSettleTime (the
// first characters, a lead-in or a spoken answer among them, say little of
// the rate), and none once it is done.
inline constexpr std::chrono::seconds kSettleTime{1};
std::optional<std::chrono::seconds> TimeLeft(std::chrono::steady_clock::duration elapsed, uint32_t done,
                                             uint32_t total);

// "1234/65536 characters (1%), 1:05 left, 3.2 MB": the time left as m:ss or
// h:mm:ss when known, the bytes in decimal units (B, kB, MB, GB), with a
// tenth below 10.
std::string ProgressText(uint32_t done, uint32_t total, uint64_t bytes,
                         std::optional<std::chrono::seconds> left);
