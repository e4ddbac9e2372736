// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/audio/recording_wave_out.h"
#include "sound/morse_sound.h"
#include "text/pellaton_doc.h"

namespace {

// A device that takes each buffer and is done with it at once, so that the
// figures are the cost of rendering alone.
class NullWaveOut final : public WaveOut {
 public:
  int Open() override { return kWaveOutOk; }
  int PrepareHeader(WaveHeader&) override { return kWaveOutOk; }
  int Write(WaveHeader& header) override {
    header.flags.fetch_or(kWaveHeaderDone);
    return kWaveOutOk;
  }
};

void SendChar(benchmark::State& state, char ch, uint32_t speed) {
  auto sound = std::make_unique<CMorseSound>(std::make_unique<NullWaveOut>());
  sound->SetSpeed(speed);
  for (auto _ : state) {
    sound->SendChar(ch);
    benchmark::DoNotOptimize(sound->Samples()[0]);
  }
}

// The longest buffer at a speed of the speed table: 194,040 samples.
void BM_SendCharZeroAtSpeed5(benchmark::State& state) {
  SendChar(state, '0', 5);
}
void BM_SendCharEAtSpeed30(benchmark::State& state) {
  SendChar(state, 'E', 30);
}

// Laying out a full played text in 40-character lines, as a repaint does.
void BM_GetSentLineFullText(benchmark::State& state) {
  auto doc = std::make_unique<CPellatonDoc>();
  for (uint32_t i = 0; i < CPellatonDoc::kMaxTextLength; ++i)
    doc->AppendChar(static_cast<char>('A' + i % 26));
  while (doc->NextChar() != 0) {
  }
  std::vector<char> line(41);
  for (auto _ : state) {
    uint32_t start = 0;
    int lines = 0;
    for (int used = doc->GetSentLine(line.data(), 40, start); used != 0;
         used = doc->GetSentLine(line.data(), 40, start)) {
      start += static_cast<uint32_t>(used);
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
}

}  // namespace

BENCHMARK(BM_SendCharZeroAtSpeed5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendCharEAtSpeed30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetSentLineFullText)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
