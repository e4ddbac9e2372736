#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The waveform output device: 8-bit unsigned mono PCM at 44,100 samples per
// second, one buffer at a time. All calls come from the user-interface thread;
// the device plays in the background and reports that it is done with a
// buffer only by setting kWaveHeaderDone in the header's flags.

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
// bit is set (or until the device is destroyed). Once the bit is set the
// device never reads them again, even if some of the samples are still to be
// heard.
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
  // at once. Returns 0 or an error code; after a failure the done bit is never
  // set.
  //
  // The done bit means "handed on": the device no longer needs the caller's
  // samples, because every one of them has gone to the sound system or into
  // the device's own storage, whence it follows. A device may set it ahead of
  // the end of the sound (the SDL device sets it once the rest fits in what it
  // hands on next), possibly before Write returns when the buffer is short.
  // It sets it exactly once per successful Write, and never clears it.
  //
  // A buffer written while the one before is still being handed on from the
  // device's storage starts on the sample right after that one's last: buffers
  // written back to back play as one stream. A buffer written when nothing is
  // queued starts as soon as the device can start it; until then the device
  // plays silence.
  virtual int Write(WaveHeader& header) = 0;
};

using WaveOutFactory = std::function<std::unique_ptr<WaveOut>()>;

// Makes the device a newly built sounder talks to: the SDL device unless a
// factory was installed (tests install a recording device).
std::unique_ptr<WaveOut> CreateWaveOut();
// Installs a factory for CreateWaveOut; an empty one restores the SDL device.
void SetWaveOutFactory(WaveOutFactory factory);
