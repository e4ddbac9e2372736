#include "platform/sdl_wave_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

// 512 samples (11.6 ms) keep latency low; smaller device buffers drop out when
// the machine is busy.
constexpr Uint16 kDeviceSamples = 512;

}  // namespace

SdlWaveOut::~SdlWaveOut() {
  if (m_device != 0) SDL_CloseAudioDevice(m_device);
  if (m_sdlInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlWaveOut::Open() {
  // SDL would otherwise catch SIGINT and SIGTERM and turn them into quit
  // events that this program never reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kWaveOutNoDevice;
  m_sdlInitialised = true;

  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kWaveSampleRate);
  wanted.format = AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = kDeviceSamples;
  wanted.callback = &SdlWaveOut::Callback;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  // No allowed changes: SDL converts to whatever the hardware wants.
  m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (m_device == 0) return kWaveOutNoDevice;
  SDL_PauseAudioDevice(m_device, 0);
  return kWaveOutOk;
}

int SdlWaveOut::PrepareHeader(WaveHeader& header) {
  return header.data == nullptr && header.length > 0 ? kWaveOutBadHeader : kWaveOutOk;
}

int SdlWaveOut::Write(WaveHeader& header) {
  if (m_device == 0) return kWaveOutNoDevice;
  if (header.data == nullptr && header.length > 0) return kWaveOutBadHeader;
  header.flags.store(0, std::memory_order_relaxed);
  SDL_LockAudioDevice(m_device);
  m_playing = &header;
  m_position = 0;
  SDL_UnlockAudioDevice(m_device);
  return kWaveOutOk;
}

void SdlWaveOut::Callback(void* self, uint8_t* stream, int length) {
  static_cast<SdlWaveOut*>(self)->Fill(stream, length);
}

void SdlWaveOut::Fill(uint8_t* stream, int length) {
  auto wanted = static_cast<uint32_t>(length);
  uint32_t copied = 0;
  if (m_playing != nullptr) {
    copied = std::min(wanted, m_playing->length - m_position);
    if (copied > 0) std::memcpy(stream, m_playing->data + m_position, copied);
    m_position += copied;
    if (m_position == m_playing->length) {
      // Release: the UI thread may rewrite the samples once it sees the bit.
      m_playing->flags.fetch_or(kWaveHeaderDone, std::memory_order_release);
      m_playing = nullptr;
    }
  }
  std::memset(stream + copied, kWaveSilence, wanted - copied);
}
