// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/wave_out.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/audio/pulse_wave_out.h"
#include "platform/audio/sdl_wave_out.h"

namespace {

WaveOutFactory& Factory() {
  static WaveOutFactory factory;
  return factory;
}

std::function<bool()>& StopWaitingCheck() {
  static std::function<bool()> check;
  return check;
}

// How often a wait for the sound system looks at the stop check.
constexpr std::chrono::milliseconds kWaitSlice{20};

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::unique_ptr<WaveOut> CreateWaveOut(WaveWidth width) {
  if (Factory()) return Factory()();
  const std::string_view forced = Environment("SORVANE_AUDIO");
  // The sound-server device takes either width as it comes.
  if (forced == "pulse") return std::make_unique<PulseWaveOut>();
  if (forced == "sdl" || !Environment("SDL_AUDIODRIVER").empty()) return std::make_unique<SdlWaveOut>(width);
  // A machine without a sound server (ALSA alone) gets the SDL device, with
  // no word about it: both play the same stream.
  auto server = std::make_unique<PulseWaveOut>(/*reportOpenFailure=*/false);
  if (server->Open() == kWaveOutOk) return server;
  return std::make_unique<SdlWaveOut>(width);
}

void SetWaveOutFactory(WaveOutFactory factory) {
  Factory() = std::move(factory);
}

void SetWaveOutStopWaiting(std::function<bool()> check) {
  StopWaitingCheck() = std::move(check);
}

bool WaveOutStopWaiting() {
  return StopWaitingCheck() && StopWaitingCheck()();
}

bool WaitForSoundSystem(const std::function<bool()>& done,
                        const std::function<void(std::chrono::milliseconds slice)>& wait) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + kWaveOutOpenTimeout;
  while (!done() && !WaveOutStopWaiting()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    wait(std::min(left, kWaitSlice));
  }
  return done();
}
