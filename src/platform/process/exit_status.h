// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// The program's exit statuses, the same for every action.
inline constexpr int kExitDone = 0;
// A file could not be read or written, or a device or server is missing.
inline constexpr int kExitFailure = 1;
// Bad usage: an option, a value or a course file that is wrong.
inline constexpr int kExitUsage = 2;
// Stopped by signal N: 128 + N, as a shell reports it.
constexpr int ExitForSignal(int signal) {
  return 128 + signal;
}

// "sorvane: TEXT\n": a line the program says on standard error.
std::string ProgramMessage(std::string_view text);
// The same, then "Try 'sorvane --help'.\n": a usage error.
std::string UsageMessage(std::string_view text);

// Says one line on a stream as ProgramMessage words it, built as a stream
// is: ProgramLine(err) << "cannot read '" << path << "'". The line ends when
// the object goes, at the end of the statement.
class ProgramLine {
 public:
  explicit ProgramLine(std::ostream& stream) : m_stream(stream) { m_stream << "sorvane: "; }
  ~ProgramLine() { m_stream << '\n'; }
  ProgramLine(const ProgramLine&) = delete;
  ProgramLine& operator=(const ProgramLine&) = delete;

  template <typename T>
  ProgramLine& operator<<(const T& value) {
    m_stream << value;
    return *this;
  }

 private:
  std::ostream& m_stream;
};
