#pragma once

#include <cstdint>

#include "platform/wave_out.h"

// WaveOut on an SDL2 audio device in callback mode. The stream runs from Open
// until destruction and plays silence between buffers, so that a sound server
// that wakes an idle sink slowly never clips the first mark of a character.
class SdlWaveOut final : public WaveOut {
 public:
  SdlWaveOut() = default;
  // Closes the device; SDL waits for a running callback to return, so the
  // samples of a playing buffer may be freed right after.
  ~SdlWaveOut() override;
  SdlWaveOut(const SdlWaveOut&) = delete;
  SdlWaveOut& operator=(const SdlWaveOut&) = delete;

  int Open() override;
  int PrepareHeader(WaveHeader& header) override;
  int Write(WaveHeader& header) override;

 private:
  static void Callback(void* self, uint8_t* stream, int length);
  void Fill(uint8_t* stream, int length);

  uint32_t m_device = 0;  // SDL_AudioDeviceID; 0 while closed
  bool m_sdlInitialised = false;
  // Shared with the audio thread; changed only under SDL_LockAudioDevice.
  WaveHeader* m_playing = nullptr;
  uint32_t m_position = 0;
};
