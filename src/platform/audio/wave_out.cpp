// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/wave_out.h"

#include <cstdlib>
#include <string_view>

#include "platform/audio/pulse_wave_out.h"
#include "platform/audio/sdl_wave_out.h"

namespace {

WaveOutFactory& Factory() {
  static WaveOutFactory factory;
  return factory;
}

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::unique_ptr<WaveOut> CreateWaveOut() {
  if (Factory()) return Factory()();
  const std::string_view forced = Environment("SORVANE_AUDIO");
  if (forced == "pulse") return std::make_unique<PulseWaveOut>();
  if (forced == "sdl" || !Environment("SDL_AUDIODRIVER").empty()) return std::make_unique<SdlWaveOut>();
  // A machine without a sound server (ALSA alone) gets the SDL device, with
  // no word about it: both play the same stream.
  auto server = std::make_unique<PulseWaveOut>(/*reportOpenFailure=*/false);
  if (server->Open() == kWaveOutOk) return server;
  return std::make_unique<SdlWaveOut>();
}

void SetWaveOutFactory(WaveOutFactory factory) {
  Factory() = std::move(factory);
}
