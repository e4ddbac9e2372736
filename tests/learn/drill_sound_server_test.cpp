// SPDX-License-Identifier: GPL-3.0-or-later
// The drill end to end through a private sound server: a scripted learner on
// a pseudo-terminal hears each character on the server's monitor and types
// it a known time after its last mark was rendered there.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/drill_command.h"
#include "learn/score_history.h"
#include "support/private_sound_server.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAnswerDelay = std::chrono::milliseconds(400);
constexpr double kSampleRate = 44100;

// A pseudo-terminal: the drill reads the slave, the learner writes the master.
struct Terminal {
  Terminal() { ::openpty(&master, &slave, nullptr, nullptr, nullptr); }
  ~Terminal() {
    ::close(master);
    ::close(slave);
  }
  int master = -1;
  int slave = -1;
};

// When the server rendered sample index of its monitor: a line fitted to the
// arrivals (the server's rate), its origin the earliest arrival against it,
// as blocks can only come late.
Clock::time_point RenderedAt(MonitorRecorder& recorder, size_t index) {
  const auto arrivals = recorder.Arrivals();
  const Clock::time_point zero = arrivals.front().time;
  auto seconds = [&](Clock::time_point t) { return std::chrono::duration<double>(t - zero).count(); };
  double meanT = 0, meanN = 0;
  const auto n = static_cast<double>(arrivals.size());
  for (const auto& arrival : arrivals) {
    meanT += seconds(arrival.time) / n;
    meanN += static_cast<double>(arrival.samples) / n;
  }
  double covariance = 0, variance = 0;
  for (const auto& arrival : arrivals) {
    covariance += (seconds(arrival.time) - meanT) * (static_cast<double>(arrival.samples) - meanN);
    variance += (seconds(arrival.time) - meanT) * (seconds(arrival.time) - meanT);
  }
  const double rate = arrivals.size() > 20 && variance > 0 ? covariance / variance : kSampleRate;
  double origin = 1e9;
  for (const auto& arrival : arrivals) {
    origin = std::min(origin, seconds(arrival.time) - static_cast<double>(arrival.samples) / rate);
  }
  return zero + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(origin + static_cast<double>(index) / rate));
}

// Listens to the monitor: a character of lesson 2 is K (three marks) or M
// (two); it has ended after 150 ms of silence.
class Learner {
 public:
  Learner(MonitorRecorder& recorder, int terminal) : m_recorder(recorder), m_terminal(terminal) {
    m_at = recorder.Samples().size();
    m_thread = std::thread([this] { Run(); });
  }
  ~Learner() {
    m_stop = true;
    m_thread.join();
  }
  std::vector<char> heard;  // what each character was, as counted
  // For each answer: the last sample of the character's marks on the
  // monitor, and the times just before and just after the key went into
  // the terminal.
  struct Typed {
    size_t endSample;
    Clock::time_point before;
    Clock::time_point after;
  };
  std::vector<Typed> typed;

 private:
  void Run() {
    size_t marks = 0;
    size_t lastTone = 0;
    bool inTone = false;
    while (!m_stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::vector<uint8_t> fresh = m_recorder.SamplesFrom(m_at);
      for (const uint8_t sample : fresh) {
        const bool tone = std::abs(int(sample) - 128) > 20;
        if (tone && (!inTone && m_at - lastTone > 88)) ++marks;  // 2 ms of quiet parts marks
        if (tone) lastTone = m_at;
        inTone = tone || (inTone && m_at - lastTone <= 88);
        ++m_at;
        if (marks > 0 && !tone && m_at - lastTone > 6615) {  // 150 ms of silence
          Answer(marks == 3 ? 'K' : 'M', lastTone + 1);
          marks = 0;
          inTone = false;
        }
      }
    }
  }

  // The first answer is wrong on purpose; the others right.
  void Answer(char character, size_t endSample) {
    heard.push_back(character);
    std::this_thread::sleep_until(RenderedAt(m_recorder, endSample) + kAnswerDelay);
    const char key = heard.size() == 1 ? (character == 'K' ? 'm' : 'k') : static_cast<char>(character + 32);
    const Clock::time_point before = Clock::now();
    if (::write(m_terminal, &key, 1) != 1) ADD_FAILURE() << "the terminal took no key";
    typed.push_back({endSample, before, Clock::now()});
  }

  MonitorRecorder& m_recorder;
  int m_terminal;
  size_t m_at = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

struct Answered {
  char sent;
  bool right;
  long milliseconds;
};

std::vector<Answered> AnswerLines(const std::string& out) {
  std::vector<Answered> lines;
  const std::regex pattern(R"(\s*\d+  ([A-Z])  (right|wrong)[^\n]*?(-?\d+) ms)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), pattern); it != std::sregex_iterator(); ++it) {
    lines.push_back({(*it)[1].str()[0], (*it)[2] == "right", std::stol((*it)[3])});
  }
  return lines;
}

TEST(DrillThroughTheSoundServer, ReactionTimesMatchTheLearnersAndAWrongAnswerComesBackBesideTheCount) {
  PrivateSoundServer server;
  if (!server.Available()) GTEST_SKIP() << "pulseaudio is not installed";
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.File("config"));
  ScopedEnvironment data("XDG_DATA_HOME", dir.File("data"));
  ScopedEnvironment audio("SORVANE_AUDIO", "pulse");
  MonitorRecorder recorder;
  ASSERT_TRUE(recorder.WaitUntilRecording());
  Terminal terminal;
  const CommandLine line =
      ParseCommandLine({"--drill", "--koch", "2", "--speed", "20", "--count", "8", "--seed", "4"});
  ASSERT_EQ(line.action, CommandLine::Action::kDrill) << line.error;
  std::ostringstream out, err;
  int status = -1;
  // The learner's real reaction, from the mark's end as the monitor heard
  // it to just before and just after the key went in.
  struct Reaction {
    double beforeMs;
    double afterMs;
  };
  std::vector<Reaction> reactions;
  {
    Learner learner(recorder, terminal.master);
    status = RunDrill(line, terminal.slave, out, err);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Timed against every arrival, the fit of the whole recording.
    for (const auto& typed : learner.typed) {
      const Clock::time_point heard = RenderedAt(recorder, typed.endSample);
      reactions.push_back({std::chrono::duration<double, std::milli>(typed.before - heard).count(),
                           std::chrono::duration<double, std::milli>(typed.after - heard).count()});
    }
  }
  ASSERT_EQ(status, 0) << err.str();
  const std::vector<Answered> answers = AnswerLines(out.str());
  // 8 new characters and the one answered wrongly again; an answer made
  // slow by a busy machine comes back too, but only after four right ones.
  ASSERT_GE(answers.size(), 9u) << out.str();
  EXPECT_FALSE(answers[0].right);
  EXPECT_EQ(answers[3].sent, answers[0].sent) << "it comes back after two others: " << out.str();
  for (size_t i = 1; i < answers.size(); ++i) EXPECT_TRUE(answers[i].right) << out.str();
  // The drill's time is the learner's to within the heard clock's error.
  // A thread of a busy machine may wake late: the drill's reading of the
  // key may be too, by as much as the learner missed its aim.
  ASSERT_EQ(reactions.size(), answers.size());
  constexpr double kHeardClockError = 15;
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE("answer " + std::to_string(i + 1));
    const double lateness = std::max(0.0, reactions[i].beforeMs - static_cast<double>(kAnswerDelay.count()));
    const auto drill = static_cast<double>(answers[i].milliseconds);
    EXPECT_GE(drill, reactions[i].beforeMs - kHeardClockError);
    EXPECT_LE(drill, reactions[i].afterMs + kHeardClockError + lateness);
  }
  // The history keeps each character's median reaction time beside its
  // tries, for --focus weak and the drill's chart: the median of what the
  // drill said.
  const std::string history = TempDir::Read(dir.File("data/sorvane/history.csv"));
  const size_t last = history.rfind('\n', history.size() - 2);
  HistoryEntry entry;
  ASSERT_TRUE(ParseHistoryLine(history.substr(last + 1, history.size() - last - 2), entry)) << history;
  EXPECT_EQ(entry.lesson.kind, "drill");
  ASSERT_EQ(entry.characters.size(), 2u) << history;
  for (const auto& [name, counts] : entry.characters) {
    std::vector<long> said;
    for (const Answered& answer : answers) {
      if (std::string(1, answer.sent) == name) said.push_back(answer.milliseconds);
    }
    ASSERT_FALSE(said.empty()) << name;
    std::sort(said.begin(), said.end());
    const double median = said.size() % 2 == 1
                              ? static_cast<double>(said[said.size() / 2])
                              : static_cast<double>(said[said.size() / 2 - 1] + said[said.size() / 2]) / 2;
    ASSERT_TRUE(counts.medianMs.has_value()) << name << ": " << history;
    EXPECT_NEAR(static_cast<double>(*counts.medianMs), median, 1) << name << ": " << out.str();
  }
}

TEST(DrillThroughTheSoundServer, EscapeEndsItWithTheTerminalAsItWas) {
  PrivateSoundServer server;
  if (!server.Available()) GTEST_SKIP() << "pulseaudio is not installed";
  TempDir dir;
  ScopedEnvironment config("XDG_CONFIG_HOME", dir.File("config"));
  ScopedEnvironment data("XDG_DATA_HOME", dir.File("data"));
  ScopedEnvironment audio("SORVANE_AUDIO", "pulse");
  Terminal terminal;
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);
  std::thread learner([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const char escape = 27;
    if (::write(terminal.master, &escape, 1) != 1) ADD_FAILURE() << "the terminal took no key";
  });
  std::ostringstream out, err;
  const int status = RunDrill(ParseCommandLine({"--drill", "--koch", "5"}), terminal.slave, out, err);
  learner.join();
  EXPECT_EQ(status, 0) << err.str();
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_NE(out.str().find("CHAR  TRIES"), std::string::npos) << out.str();
  EXPECT_FALSE(std::filesystem::exists(dir.File("data/sorvane/history.csv")))
      << "nothing answered, nothing kept";
}

TEST(DrillThroughTheSoundServer, NoSoundDeviceIsSaidWithStatusOne) {
  TempDir dir;
  ScopedEnvironment server("PULSE_SERVER", "unix:" + dir.File("none.sock"));
  ScopedEnvironment audio("SORVANE_AUDIO", "pulse");
  Terminal terminal;
  std::ostringstream out, err;
  EXPECT_EQ(RunDrill(ParseCommandLine({"--drill", "--koch", "2"}), terminal.slave, out, err), 1);
  EXPECT_NE(err.str().find("no sound device"), std::string::npos) << err.str();
}

// The terminal's settings as tcgetattr gives them, field by field.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Waits until the drill has put the terminal in raw mode (its stop signals
// are caught by then); false after a few seconds.
bool WaitUntilRaw(int terminal) {
  for (int i = 0; i < 500; ++i) {
    termios now{};
    if (::tcgetattr(terminal, &now) == 0 && (now.c_lflag & ICANON) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void Type(int terminal, char key) {
  if (::write(terminal, &key, 1) != 1) ADD_FAILURE() << "the terminal took no key";
}

// SIGINT, SIGTERM and SIGHUP sent to the process once a character has been
// answered: the drill ends with 128 + the signal, the terminal as it was and
// nothing in the history. Through SDL's disk driver: no server is needed.
TEST(DrillStopped, BySignalExitsWith128PlusItKeepingNothing) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    ScopedEnvironment config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnvironment data("XDG_DATA_HOME", dir.File("data"));
    ScopedEnvironment audio("SORVANE_AUDIO", "sdl");
    ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    ScopedEnvironment file("SDL_DISKAUDIOFILE", dir.File("played.raw"));
    Terminal terminal;
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);
    std::thread stopper([&] {
      if (!WaitUntilRaw(terminal.slave)) ADD_FAILURE() << "the drill never put the terminal in raw mode";
      Type(terminal.master, 'k');  // the answer to the first character, typed early
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      ::kill(::getpid(), signal);
    });
    std::ostringstream out, err;
    const int status =
        RunDrill(ParseCommandLine({"--drill", "--koch", "2", "--speed", "20"}), terminal.slave, out, err);
    stopper.join();
    EXPECT_EQ(status, 128 + signal) << err.str();
    EXPECT_EQ(AnswerLines(out.str()).size(), 1u) << "answered before the stop: " << out.str();
    EXPECT_NE(err.str().find("nothing of it is kept"), std::string::npos) << err.str();
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/sorvane/history.csv")));
  }
}

// The server killed while a character plays (the heard clock stands), and
// while the drill waits for an answer (the next character's write fails):
// a message, status 1, the terminal as it was, nothing in the history.
TEST(DrillThroughTheSoundServer, ASoundServerThatDiesEndsItWithAMessage) {
  struct Case {
    const char* name;
    const char* speed;
    std::chrono::milliseconds killAfter;
    bool answerAfterKill;
  } cases[] = {
      {"while a character plays", "5", std::chrono::milliseconds(500), false},
      {"while the drill waits for an answer", "20", std::chrono::milliseconds(1500), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateSoundServer server;
    if (!server.Available()) GTEST_SKIP() << "pulseaudio is not installed";
    TempDir dir;
    ScopedEnvironment config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnvironment data("XDG_DATA_HOME", dir.File("data"));
    ScopedEnvironment audio("SORVANE_AUDIO", "pulse");
    Terminal terminal;
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);
    std::atomic<bool> ended{false};
    std::thread killer([&] {
      if (!WaitUntilRaw(terminal.slave)) ADD_FAILURE() << "the drill never put the terminal in raw mode";
      std::this_thread::sleep_for(c.killAfter);
      server.Kill();
      if (c.answerAfterKill) Type(terminal.master, 'k');
      // A drill that waits for ever for the lost sound fails here rather
      // than hanging the test: Escape ends it with 0.
      for (int i = 0; i < 1000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!ended) Type(terminal.master, 27);
    });
    std::ostringstream out, err;
    const int status =
        RunDrill(ParseCommandLine({"--drill", "--koch", "2", "--speed", c.speed}), terminal.slave, out, err);
    ended = true;
    killer.join();
    EXPECT_EQ(status, 1) << err.str();
    EXPECT_NE(err.str().find("the sound stopped"), std::string::npos) << err.str();
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/sorvane/history.csv")));
  }
}

}  // namespace
