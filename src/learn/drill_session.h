// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "learn/drill_plan.h"
#include "learn/lesson_record.h"
#include "learn/score_history.h"
#include "platform/audio/wave_out.h"
#include "sound/morse_sound.h"

// What the recognition drill does the same on the terminal and in the lesson
// window: the device it plays through, the keying of a speed in words per
// minute, when a played character's last mark was heard, and the line it
// leaves in the history.

using DrillClock = std::chrono::steady_clock;

// A heard clock that stands this long while a character is still to be
// heard means the sound server went (or froze): it moves on every report
// while anything plays, and stands only the few milliseconds a stream takes
// to start.
inline constexpr std::chrono::seconds kSoundStandsAtMost{2};

// The device as opened by the drill: the sounder's own Open then only
// answers 0, so that a missing device is told once, by the drill; a failed
// Write is kept for the drill to tell, rather than the sounder's message box.
class OpenedWaveOut final : public WaveOut {
 public:
  explicit OpenedWaveOut(std::unique_ptr<WaveOut> device) : m_device(std::move(device)) {}
  int Open() override { return kWaveOutOk; }
  int PrepareHeader(WaveHeader& header) override { return m_device->PrepareHeader(header); }
  int Write(WaveHeader& header) override {
    m_failed = m_failed || m_device->Write(header) != kWaveOutOk;
    return kWaveOutOk;
  }
  bool HeardSamples(uint64_t& heard) override { return m_device->HeardSamples(heard); }
  bool Failed() const { return m_failed; }

 private:
  std::unique_ptr<WaveOut> m_device;
  bool m_failed = false;
};

// The keying of wpm words per minute: a unit of 1.2/wpm seconds, the gaps in
// whole units.
CMorseSound::Keying WordsPerMinuteKeying(uint32_t wpm);

// One character handed to the sound device, and when the end of its last
// mark reached the listener.
class HeardCharacter {
 public:
  // Sends ch on sound now, as the drill plays it.
  static HeardCharacter Send(CMorseSound& sound, const CMorseSound::Keying& keying, char ch);
  // startSample: where the character starts in the device's stream;
  // sounding: its samples from its first mark's start to its last mark's
  // end; handedOver: when it went to the device.
  HeardCharacter(uint64_t startSample, uint32_t sounding, DrillClock::time_point handedOver);

  // When the end of its last mark was heard, as known at now; nullopt while
  // it is still to be heard. With a heard clock (heard), once the clock has
  // passed the mark's last sample: now less the clock's step past it.
  // Without one, the time the character takes after it was handed over.
  std::optional<DrillClock::time_point> HeardEnd(std::optional<uint64_t> heard,
                                                 DrillClock::time_point now) const;

 private:
  uint64_t m_markEnd;
  DrillClock::time_point m_endWithoutClock;
};

// Watches a heard clock that should be moving: true once it has stood still
// for kSoundStandsAtMost.
class StandingClock {
 public:
  explicit StandingClock(DrillClock::time_point start) : m_lastMoved(start) {}
  bool StoodTooLong(uint64_t heard, DrillClock::time_point now);

 private:
  uint64_t m_lastHeard = 0;
  DrillClock::time_point m_lastMoved;
};

// The history's line of a drill of lesson (its Koch lesson, speed, unit,
// seed and focus; the kind becomes "drill" and the time now): each
// character's tries, right answers and median reaction time, and the
// accuracy of them all.
HistoryEntry DrillHistoryEntry(LessonRecord lesson, const DrillPlan& plan);
