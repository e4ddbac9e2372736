#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The waveform output device: 8-bit unsigned mono PCM at 44,100 samples per
// second, one buffer at a time. All calls come from the user-interface thread;
// the device plays in the background and reports the end of a buffer only by
// setting kWaveHeaderDone in the header's flags.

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

// Describes one buffer handed to the device. The caller owns the header and
// the samples; both must stay valid and unchanged from Write until the done
// bit is set (or until the device is destroyed).
struct WaveHeader {
  const uint8_t* data = nullptr;
  uint32_t length = 0;  // bytes, which are samples in this format
  std::atomic<uint32_t> flags{0};
};

class WaveOut {
 public:
  virtual ~WaveOut() = default;

  // Opens the system's default output device. Returns 0 or an error code;
  // after a failure every later Write fails as well.
  virtual int Open() = 0;
  // Readies the header for Write. Returns 0 or an error code.
  virtual int PrepareHeader(WaveHeader& header) = 0;
  // Starts playing the header's samples once, in the background, and returns
  // at once. The done bit stays clear until the last sample has been handed on
  // to the sound system, then the device sets it. Returns 0 or an error code;
  // after a failure the done bit is never set.
  virtual int Write(WaveHeader& header) = 0;
};

using WaveOutFactory = std::function<std::unique_ptr<WaveOut>()>;

// Makes the device a newly built sounder talks to: the SDL device unless a
// factory was installed (tests install a recording device).
std::unique_ptr<WaveOut> CreateWaveOut();
// Installs a factory for CreateWaveOut; an empty one restores the SDL device.
void SetWaveOutFactory(WaveOutFactory factory);
