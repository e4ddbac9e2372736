#include "platform/audio/wave_out.h"

#include "platform/audio/sdl_wave_out.h"

namespace {

WaveOutFactory& Factory() {
  static WaveOutFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<WaveOut> CreateWaveOut() {
  if (Factory()) return Factory()();
  return std::make_unique<SdlWaveOut>();
}

void SetWaveOutFactory(WaveOutFactory factory) {
  Factory() = std::move(factory);
}
