// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The waveform output device: mono PCM at 44,100 samples per second, one
// buffer at a time, in 8-bit unsigned samples (the practice window's) or
// 16-bit signed ones (the lesson window's). All calls come from one thread
// (the practice window's user-interface thread, the lesson window's render
// thread); the device plays in the background and reports that it is done
// with a buffer only by setting kWaveHeaderDone in the header's flags.

inline constexpr uint32_t kWaveSampleRate = 44100;
inline constexpr uint8_t kWaveSilence = 128;
inline constexpr uint32_t kWaveHeaderDone = 1;  // bit 0 of WaveHeader::flags

// Error codes of the device calls; 0 is success.
enum WaveOutError : int {
  kWaveOutOk = 0,
  kWaveOutNoDevice = 2,
  kWaveOutBadHeader = 5,
  kWaveOutStillPlaying = 33,
};

// The sample format of a device or a buffer.
enum class WaveWidth { kEightBit, kSixteenBit };

// Describes one buffer handed to the device. Its samples are 8-bit unsigned
// ones at data (silence 128), or, when wide is set, 16-bit signed ones at
// wide (silence 0), and then data is not used; length counts samples either
// way. The caller owns the header and the samples; both must stay valid and
// unchanged from Write until the done bit is set (or until the device is
// destroyed). Once the bit is set the device never reads them again, even if
// some of the samples are still to be heard. Every other rule holds for both
// kinds alike: the heard clock counts samples, and buffers written back to
// back play as one stream, of one kind or of both on a device that takes
// both.
struct WaveHeader {
  const uint8_t* data = nullptr;
  uint32_t length = 0;  // samples
  std::atomic<uint32_t> flags{0};
  const int16_t* wide = nullptr;
};

// The width of the header's samples: none for a header that points at no
// samples (which is fine only while its length is 0).
inline std::optional<WaveWidth> HeaderWidth(const WaveHeader& header) {
  if (header.wide != nullptr) return WaveWidth::kSixteenBit;
  if (header.data != nullptr) return WaveWidth::kEightBit;
  return std::nullopt;
}
// A 16-bit sample that sounds as the 8-bit one does: exact both ways.
constexpr int16_t WidenSample(uint8_t sample) {
  return static_cast<int16_t>((sample - kWaveSilence) * 256);
}

class WaveOut {
 public:
  virtual ~WaveOut() = default;

  // Opens the system's default output device, waiting for the sound system
  // at most kWaveOutOpenTimeout (see below). Returns 0 or an error code;
  // after a failure every later Write fails as well, except on a device that
  // recovers (the sound-server device connects when a server starts).
  virtual int Open() = 0;
  // Readies the header for Write. Returns 0 or an error code:
  // kWaveOutBadHeader for samples without a pointer to them, or of a width
  // the device does not take (Write answers the same for such a header).
  virtual int PrepareHeader(WaveHeader& header) = 0;
  // Starts playing the header's samples once, in the background, and returns
  // at once. Returns 0 or an error code. After a failure the done bit is never
  // set, except by a device that recovers (the sound-server device keeps the
  // buffer of a failed Write and plays it once the server is back).
  //
  // The done bit means "ready for the next buffer": the device no longer needs
  // the caller's samples, because every one of them has gone to the sound
  // system or into the device's own storage, and it wants more. A device may
  // set it well ahead of the end of the sound (the SDL device once the rest
  // fits in what it hands on next, the sound-server device while less than
  // its queue depth is queued at the server), possibly before Write returns
  // when the buffer is short. It sets it exactly once per successful Write,
  // and never clears it.
  //
  // A buffer written while the one before is still queued starts on the
  // sample right after that one's last: buffers written back to back play as
  // one stream. A buffer written when nothing is queued starts as soon as the
  // device can start it, none of it clipped; until then the device plays
  // silence.
  virtual int Write(WaveHeader& header) = 0;

  // The heard clock: how many samples of the stream (every buffer written
  // since Open, back to back, without the silence played while nothing was
  // queued) have started to sound at the listener's end. It only grows. A
  // device that cannot tell returns false; the caller then counts a buffer as
  // heard when it is written.
  virtual bool HeardSamples(uint64_t& /*heard*/) { return false; }

  // Installs what the device calls when its caller has something to look
  // at: the done bit of a buffer was set, or the heard clock started to run
  // for a buffer written after a pause (so that a prediction made from the
  // stopped clock can be made again). It runs on whichever thread the
  // device plays on, possibly inside Write, and must only post to its own
  // thread; nothing else wakes the caller, so it need not poll. An empty
  // listener is never called. A device that sets the done bit only inside
  // Write (an export's) may ignore it.
  virtual void SetListener(std::function<void()> /*listener*/) {}
};

using WaveOutFactory = std::function<std::unique_ptr<WaveOut>()>;

// Opening a device waits for the sound system, at most kWaveOutOpenTimeout
// for each device tried: a sound server that accepts the connection and then
// never answers (a frozen one) must not hold up the program's start. While it
// waits, Open asks the check installed here every few milliseconds and gives
// up at once, as on a time-out, when it answers true (the window installs
// its quit signals, so that the program can be stopped meanwhile). Called on
// the thread that calls Open; an empty check (the default) never stops.
inline constexpr std::chrono::milliseconds kWaveOutOpenTimeout{3000};
void SetWaveOutStopWaiting(std::function<bool()> check);
// True when Open should stop waiting now.
bool WaveOutStopWaiting();
// Waits until done() holds, kWaveOutOpenTimeout has passed or the check above
// answers true, calling wait(slice) for at most slice at a time (which may
// return early); returns done().
bool WaitForSoundSystem(const std::function<bool()>& done,
                        const std::function<void(std::chrono::milliseconds slice)>& wait);

// Makes the device a newly built sounder talks to, for buffers of the given
// width, unless a factory was installed (tests install a recording device;
// it is used for either width):
// - SORVANE_AUDIO=pulse: the sound-server device, whether a server answers
//   or not; SORVANE_AUDIO=sdl: the SDL device;
// - otherwise, with SDL_AUDIODRIVER set: the SDL device with that driver;
// - otherwise the sound-server device (PulseAudio, or PipeWire through its
//   PulseAudio service) when a server answers, else the SDL device.
// The device returned by the last choice is already open; Open answers 0.
// The sound-server device takes buffers of both widths; the SDL device only
// those of its own.
std::unique_ptr<WaveOut> CreateWaveOut(WaveWidth width = WaveWidth::kEightBit);
// Installs a factory for CreateWaveOut; an empty one restores the choice above.
void SetWaveOutFactory(WaveOutFactory factory);
