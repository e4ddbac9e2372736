// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/wave_out.h"

// The stream a waveform device hands to the sound system, period after period:
// first the tail it keeps of the buffer that is done, then the buffer being
// played, then silence. A buffer is done once what is left of it fits in the
// device's own storage (at most doneLead samples): Fill copies that tail and
// sets the done bit, so the next buffer, written before the tail has been
// handed on, follows it on the very next sample. The stream is of one width:
// its buffers' samples, and silence, are of it, one or two bytes each.
//
// Not thread-safe: SdlWaveOut calls Start and Fill under SDL's audio lock.
class WaveHandOver {
 public:
  // The most samples a buffer may still have when it is handed over.
  static constexpr uint32_t kMaxDoneLead = 8192;

  explicit WaveHandOver(uint32_t doneLead, WaveWidth width = WaveWidth::kEightBit);

  // Plays header, whose samples are of the stream's width (SdlWaveOut
  // refuses others), after the tail that is queued (at once when nothing
  // is). Clears the done bit; a buffer of at most doneLead samples is handed
  // over at once, so its bit is set before Start returns. A buffer that was
  // still playing is dropped, its done bit left clear.
  void Start(WaveHeader& header);
  // Writes the next length bytes of the stream, whole samples, as SDL asks
  // for them. Sets the done bit of the buffer being played, exactly once, in
  // the call after which at most doneLead of its samples are left, after
  // copying those into the tail.
  void Fill(uint8_t* stream, uint32_t length);

  // Samples of done buffers not yet handed on.
  uint32_t QueuedTail() const { return (m_tailEnd - m_tailBegin) / m_sampleBytes; }
  // True while a buffer is written and not done.
  bool Playing() const { return m_playing != nullptr; }

 private:
  void HandOver();
  // The playing buffer's samples as bytes, and how many of those are left.
  const uint8_t* PlayingBytes() const;
  uint64_t PlayingBytesLeft() const;

  uint32_t m_sampleBytes;
  uint8_t m_silence;    // every byte of a silent sample
  uint32_t m_doneLead;  // in bytes, as every count below
  WaveHeader* m_playing = nullptr;
  uint64_t m_position = 0;
  // The tail: [m_tailBegin, m_tailEnd) of m_tail. A buffer can be handed over
  // while an earlier tail is still queued (when doneLead exceeds the fill
  // length), so there is room for two leads of the widest samples.
  std::array<uint8_t, 2 * kMaxDoneLead * sizeof(int16_t)> m_tail{};
  uint32_t m_tailBegin = 0;
  uint32_t m_tailEnd = 0;
};

// WaveOut on an SDL2 audio device in callback mode, of one width: 8-bit
// unsigned samples (AUDIO_U8) or 16-bit signed ones (AUDIO_S16SYS); a header
// of the other width is refused. While characters come the stream runs on,
// playing silence when nothing is queued, so that a sound server that wakes
// an idle sink slowly never clips the first mark of a character. Buffers
// written back to back play without a sample between them.
// Once nothing is queued the device is paused: SDL then plays the silence
// itself and no longer calls back, and Write resumes it before the next
// period, so nothing of the next buffer is lost.
//
// Resting: paused, SDL 2.26's audio thread still wakes once a period to hand
// on that silence (bench/wake_ups.sh: 43 wake-ups a second and 0.25-0.34 %
// of a core on SDL's dummy driver, 242-252 and 1.3-1.5 % on its PulseAudio
// back-end), and its ALSA back-end looks for new cards ten times a second.
// So once the last tail has been handed on and nothing more has come for
// kRestHoldOff, a thread of the device's own closes the device and lets
// SDL's audio go (the callback may not: closing joins its thread). The next
// Write opens them again, with the driver found at Open, before it starts the
// buffer: the buffer plays from its first sample at the start of the new
// stream, exactly as after Open, only later by the time the opening takes. A
// failed opening is reported as at Open, and the next Write tries again. At
// rest the window then wakes once a minute on the dummy driver, as on the
// sound-server device, and a few times a minute on the PulseAudio back-end.
// On SDL's disk driver the device stays open unless told a hold-off: that
// driver starts its file afresh at each opening, and whoever reads the file
// (the end-to-end tests) wants the whole stream.
class SdlWaveOut final : public WaveOut {
 public:
  // The device period: the samples SDL's callback is asked for at a time,
  // 882 (20 ms). Since a character's last period is no longer padded with
  // silence, the period is chosen for robustness and cost against latency.
  // PulseAudio keeps about one period buffered and asks for a quarter period
  // at a time (each a wake-up of SDL's audio thread). bench/live_audio.sh on
  // the project's 2-core machine, speed 30, done lead one period; ranges over
  // runs quiet and with two busy loops, on a machine shared with other work:
  //
  //   period          key to sound   view ahead    CPU idle     CPU sending
  //                   (max)          of it (max)
  //   512 (11.6 ms)   24 ms          25 ms         1.3-2.8 %    1.8-2.8 %
  //   768 (17.4 ms)   36 ms          44 ms         1.0-1.5 %    1.4-2.0 %
  //   882 (20.0 ms)   40 ms          53 ms         0.5-1.2 %    0.8-1.7 %
  //   1024 (23.2 ms)  57 ms          62 ms         0.6-1.3 %    0.9-1.8 %
  //
  // 512, the old choice, ran the server dry (holes of a quarter period,
  // 2.9 ms, with samples skipped after them) whenever the machine was busy,
  // and costs the most; larger periods buffer more at the server and wake the
  // audio thread less. But the view runs ahead of the sound by about the
  // server's buffer plus one period plus the lead: 1024 took it past the
  // 60 ms it may lead. 882 is the largest period that keeps the view and a
  // key press within 60 ms with a margin. (SDL merely advises powers of two:
  // with no changes allowed it hands the callback exactly this many samples,
  // whatever the driver uses.)
  static constexpr uint32_t kPeriodSamples = 882;
  // The done lead: a buffer is done once at most this many of its samples are
  // left, that is at the fill before the one that needs the next buffer. The
  // 7 ms tick then has a whole period (20 ms) to render and write the next
  // character; with two busy loops on a machine whose both cores were busy it
  // took at most 14 ms (median 5 ms). Every period more of lead adds a period
  // to how far the view runs ahead (two periods of 768: 64 ms).
  static constexpr uint32_t kDoneLeadSamples = kPeriodSamples;
  // How long the device stays open once nothing is queued: far longer than
  // what SDL and the sound system still hold of the last tail (a few
  // periods), so that closing never cuts it, and long enough that a learner
  // typing at a steady pace never waits for the device to open again.
  static constexpr std::chrono::milliseconds kRestHoldOff{1000};

  // Without a hold-off: kRestHoldOff, or no rest on SDL's disk driver.
  explicit SdlWaveOut(std::optional<std::chrono::milliseconds> restHoldOff = std::nullopt)
      : SdlWaveOut(WaveWidth::kEightBit, restHoldOff) {}
  explicit SdlWaveOut(WaveWidth width, std::optional<std::chrono::milliseconds> restHoldOff = std::nullopt);
  // Closes the device; SDL waits for a running callback to return. A buffer
  // that is done is no longer read; the samples of one that is not may be
  // freed once the destructor has returned.
  ~SdlWaveOut() override;
  SdlWaveOut(const SdlWaveOut&) = delete;
  SdlWaveOut& operator=(const SdlWaveOut&) = delete;

  // Starts SDL's audio and opens its default device, waiting for them at
  // most kWaveOutOpenTimeout (WaveOut::Open). A start given up on goes on in
  // the background and closes what it opens; Open fails at once until it
  // has finished.
  int Open() override;
  int PrepareHeader(WaveHeader& header) override;
  int Write(WaveHeader& header) override;
  void SetListener(std::function<void()> listener) override;

  // True while an open device is closed for a rest, until the next Write.
  bool Resting() const;

 private:
  static void Callback(void* self, uint8_t* stream, int length);
  // Samples without a pointer to them, or of the other width.
  bool Refuses(const WaveHeader& header) const;
  // Opens SDL's audio and the device again after a rest; under m_deviceMutex.
  int Wake();
  // Closes the device and lets SDL's audio go; under m_deviceMutex.
  void CloseAudio();
  // The rest thread: sleeps until a rest has lasted the hold-off, then
  // closes the device.
  void RestWhenIdle();
  void RestIfStillIdle();
  // Called by the callback when nothing is left, and by Write.
  void BeginRest();
  void EndRest();

  // Write, SetListener and the rest thread open and close the device under
  // this lock; the audio thread never takes it.
  mutable std::mutex m_deviceMutex;
  const WaveWidth m_width;
  uint32_t m_device = 0;  // SDL_AudioDeviceID; 0 while closed
  bool m_sdlInitialised = false;
  std::string m_driver;  // SDL's driver found by Open; empty until then
  // Shared with the audio thread; used only under SDL_LockAudioDevice.
  WaveHandOver m_stream;
  std::function<void()> m_listener;

  // Taken by the audio thread under SDL's lock, never the other way round.
  std::mutex m_restMutex;
  std::condition_variable m_restChanged;
  std::optional<std::chrono::steady_clock::time_point> m_restSince;
  bool m_ending = false;
  // As asked, then as Open settles it for the driver (none: never rests).
  std::optional<std::chrono::milliseconds> m_restHoldOff;
  std::thread m_restThread;
};
