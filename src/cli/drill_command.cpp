// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/drill_command.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "cli/command_line.h"
#include "learn/drill_plan.h"
#include "learn/drill_session.h"
#include "learn/focus.h"
#include "learn/lesson_record.h"
#include "learn/score_history.h"
#include "platform/audio/wave_out.h"
#include "platform/process/exit_status.h"
#include "settings/settings_file.h"
#include "sound/morse_sound.h"
#include "text/generators/koch_text.h"
#include "text/random_text.h"

namespace {

using Clock = DrillClock;

constexpr uint32_t kDefaultDrillCount = 30;
// The pause after an answer, so that its line is read before the next sound.
constexpr std::chrono::milliseconds kPauseAfterAnswer{400};
volatile std::sig_atomic_t g_stopSignal = 0;

void NoteStop(int signal) {
  g_stopSignal = signal;
}

// Raw keys without echo for as long as it lives; the terminal's own settings
// come back however the drill ends, signals included.
class RawTerminal {
 public:
  explicit RawTerminal(int fd) : m_fd(fd) {
    if (::tcgetattr(fd, &m_saved) != 0) return;
    termios raw = m_saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    m_active = ::tcsetattr(fd, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (m_active) ::tcsetattr(m_fd, TCSANOW, &m_saved);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  int m_fd;
  termios m_saved{};
  bool m_active = false;
};

class StopSignals {
 public:
  StopSignals() {
    g_stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, &m_saved[Index(signal)]);
  }
  ~StopSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &m_saved[Index(signal)], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static size_t Index(int signal) { return signal == SIGINT ? 0 : signal == SIGTERM ? 1 : 2; }
  struct sigaction m_saved[3]{};
};

// A key, and when it came.
struct Key {
  char ch = 0;
  Clock::time_point when;
};

// Waits up to timeout for a key on input; nullopt when none came.
std::optional<Key> ReadKey(int input, std::chrono::milliseconds timeout) {
  pollfd poller{input, POLLIN, 0};
  if (::poll(&poller, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  Key key;
  key.when = Clock::now();
  if (::read(input, &key.ch, 1) != 1) key.ch = 4;  // the terminal went away: as Ctrl+D
  return key;
}

bool EndsTheDrill(char ch) {
  return ch == 27 || ch == 3 || ch == 4;  // Escape, Ctrl+C, Ctrl+D
}

// The keying of the drill: the saved speed, --speed, or --wpm's unit of
// 1.2/N seconds.
CMorseSound::Keying DrillKeying(const CommandLine& line, uint32_t savedSpeed) {
  if (!line.job.timing.wpm) return CMorseSound::SpeedKeying(line.job.timing.speed.value_or(savedSpeed), 0);
  return WordsPerMinuteKeying(*line.job.timing.wpm);
}

// How a drill ends: all played, a key that ends it, a stop signal, or a
// sound device that no longer plays.
enum class DrillEnd : uint8_t { kPlayed, kByKey, kBySignal, kSoundLost };

struct Played {
  std::optional<DrillEnd> end;  // set when the drill is to end here
  std::optional<Key> earlyKey;  // a key pressed before the character ended
  Clock::time_point heard;      // when its last mark was heard
};

// Whether the drill is to end at once: a stop signal came, or the device
// failed to take a character.
std::optional<DrillEnd> EndsNow(const OpenedWaveOut& device) {
  if (g_stopSignal != 0) return DrillEnd::kBySignal;
  if (device.Failed()) return DrillEnd::kSoundLost;
  return std::nullopt;
}

// Plays ch and waits until its last mark has been heard: the heard clock
// passes the mark's last sample (the clock's step past it taken back off);
// without a heard clock, the time the character takes after it was handed
// over.
Played PlayCharacter(CMorseSound& sound, const OpenedWaveOut& device, const CMorseSound::Keying& keying,
                     char ch, int input) {
  const Clock::time_point handedOver = Clock::now();
  const HeardCharacter character = HeardCharacter::Send(sound, keying, ch);
  Played played;
  StandingClock clock(handedOver);
  for (;;) {
    played.end = EndsNow(device);
    if (played.end) return played;
    uint64_t samples = 0;
    const std::optional<uint64_t> heard =
        sound.HeardSamples(samples) ? std::optional<uint64_t>(samples) : std::nullopt;
    const Clock::time_point now = Clock::now();
    if (const std::optional<Clock::time_point> end = character.HeardEnd(heard, now)) {
      played.heard = *end;
      return played;
    }
    if (heard && clock.StoodTooLong(*heard, now)) {
      played.end = DrillEnd::kSoundLost;
      return played;
    }
    if (!played.earlyKey) played.earlyKey = ReadKey(input, std::chrono::milliseconds(1));
    if (played.earlyKey && EndsTheDrill(played.earlyKey->ch)) {
      played.end = DrillEnd::kByKey;
      return played;
    }
    // A key pressed early is kept as the answer; the wait for the heard
    // clock goes on, so that its time is measured from the mark's end.
    if (played.earlyKey) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits for the answer; nullopt when the drill is to end.
std::optional<Key> WaitForAnswer(int input, const Played& played, DrillEnd& end) {
  if (played.earlyKey) return played.earlyKey;
  for (;;) {
    if (g_stopSignal != 0) {
      end = DrillEnd::kBySignal;
      return std::nullopt;
    }
    const std::optional<Key> key = ReadKey(input, std::chrono::milliseconds(100));
    if (!key) continue;
    if (EndsTheDrill(key->ch)) {
      end = DrillEnd::kByKey;
      return std::nullopt;
    }
    if (key->ch == '\r' || key->ch == '\n' || key->ch == ' ') continue;  // not an answer
    return key;
  }
}

std::string AnswerLine(uint32_t number, char sent, char answered, long milliseconds) {
  const bool right = IsRightAnswer(sent, answered);
  char line[96];
  if (right) {
    std::snprintf(line, sizeof line, "%3u  %c  right           %5ld ms\r\n", number, sent, milliseconds);
  } else {
    const char shown = std::isprint(static_cast<unsigned char>(answered)) ? answered : '?';
    std::snprintf(line, sizeof line, "%3u  %c  wrong (not %c)   %5ld ms\r\n", number, sent, shown,
                  milliseconds);
  }
  return line;
}

std::string Summary(const DrillPlan& plan) {
  std::string text = "\nCHAR  TRIES  RIGHT  MEDIAN\n";
  for (const auto& [ch, tally] : plan.Tallies()) {
    char row[64];
    std::snprintf(row, sizeof row, "%-4c  %5u  %5u  %4ld ms\n", ch, tally.tries, tally.right,
                  std::lround(tally.MedianMs()));
    text += row;
  }
  return text;
}

HistoryEntry DrillEntry(const CommandLine& line, const DrillPlan& plan, const CMorseSound::Keying& keying) {
  LessonRecord lesson;
  lesson.koch = line.job.source.koch;
  lesson.speed = line.job.timing.wpm ? *line.job.timing.wpm : kWaveSampleRate / keying.unit;
  lesson.wordsPerMinute = line.job.timing.wpm.has_value();
  lesson.seed = line.job.seed;
  lesson.focus = line.job.source.focus;
  return DrillHistoryEntry(std::move(lesson), plan);
}

// Plays the plan's turns on a raw terminal until the plan or the learner
// ends the drill, a stop signal comes or the sound goes; the terminal and
// the signals are as before when it returns.
DrillEnd PlayDrill(DrillPlan& plan, CMorseSound& sound, const OpenedWaveOut& device,
                   const CMorseSound::Keying& keying, int input, std::ostream& out) {
  const StopSignals signals;
  const RawTerminal terminal(input);
  for (uint32_t number = 1;; ++number) {
    const std::optional<DrillPlan::Turn> turn = plan.Next();
    if (!turn) return DrillEnd::kPlayed;
    const Played played = PlayCharacter(sound, device, keying, turn->character, input);
    if (played.end) return *played.end;
    DrillEnd end = DrillEnd::kPlayed;
    const std::optional<Key> answer = WaitForAnswer(input, played, end);
    if (!answer) return end;
    const long milliseconds =
        std::lround(std::chrono::duration<double, std::milli>(answer->when - played.heard).count());
    plan.Record(*turn, answer->ch, static_cast<double>(milliseconds));
    out << AnswerLine(number, turn->character, answer->ch, milliseconds) << std::flush;
    std::this_thread::sleep_for(kPauseAfterAnswer);
  }
}

const char* SignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

}  // namespace

int RunDrill(const CommandLine& line, int input, std::ostream& out, std::ostream& err) {
  const std::string characters(kKochOrder.substr(0, *line.job.source.koch));
  if (const std::string error = FocusError(characters, line.job.source.focus,
                                           "Koch lesson " + std::to_string(*line.job.source.koch));
      !error.empty()) {
    err << UsageMessage(error);
    return kExitUsage;
  }
  if (::isatty(input) != 1) {
    ProgramLine(err) << "--drill reads each answer as a key press: run it on a terminal";
    return kExitUsage;
  }
  std::unique_ptr<WaveOut> device = CreateWaveOut();
  if (device->Open() != kWaveOutOk) {
    ProgramLine(err) << "--drill: no sound device answers (neither a sound server nor SDL's audio)";
    return kExitFailure;
  }
  auto opened = std::make_unique<OpenedWaveOut>(std::move(device));
  const OpenedWaveOut& openedDevice = *opened;
  CMorseSound sound(std::move(opened));
  CRandomText random(1, 0, 1);
  LoadSettings(sound, random);  // the window's saved tone and speed
  const CMorseSound::Keying keying = DrillKeying(line, sound.GetSpeed());
  sound.SetKeying(keying);
  if (line.job.sound.tone) sound.SetTone(*line.job.sound.tone);
  if (line.job.seed) CRandomText::Seed(*line.job.seed);

  std::vector<HistoryEntry> history;
  if (line.job.source.focus == "weak") {
    HistoryWarnings warnings;
    std::string error;
    ScoreHistory(ScoreHistory::DefaultPath()).ReadRecent(kFocusSessions, history, warnings, error);
  }
  DrillPlan plan(characters, FocusWeights(characters, line.job.source.focus, history),
                 line.job.source.count.value_or(kDefaultDrillCount));
  out << "Koch lesson " << *line.job.source.koch << " (" << characters
      << "): type each character when you have heard it; Escape ends.\n"
      << std::flush;
  const DrillEnd end = PlayDrill(plan, sound, openedDevice, keying, input, out);
  // A stopped drill keeps nothing: a part of one, cut where the stop fell,
  // would weigh in the history as a whole one.
  // A signal whose stop the terminal's end also brought (a hang-up reads as
  // Ctrl+D) is a stop all the same.
  if (end == DrillEnd::kBySignal || g_stopSignal != 0) {
    const int signal = g_stopSignal;
    err << "\nsorvane: the drill was stopped (" << SignalName(signal) << "): nothing of it is kept\n";
    return ExitForSignal(signal);
  }
  if (end == DrillEnd::kSoundLost) {
    err << "\nsorvane: --drill: the sound stopped (the sound server went, or stands): "
           "the drill ends and nothing of it is kept\n";
    return kExitFailure;
  }
  out << Summary(plan) << std::flush;
  if (line.noHistory || plan.Tallies().empty()) return 0;
  std::string error = "neither XDG_DATA_HOME nor HOME is set";
  const std::string path = ScoreHistory::DefaultPath();
  if (path.empty() || !ScoreHistory(path).Append(DrillEntry(line, plan, keying), error)) {
    ProgramLine(err) << "the drill is not kept: " << error;
    return kExitFailure;
  }
  return 0;
}
