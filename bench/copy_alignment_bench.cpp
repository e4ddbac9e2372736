// SPDX-License-Identifier: GPL-3.0-or-later
// Aligning a copy with its key: a 65,536-character Koch key against an exact
// copy, copies with 5 %, 30 % and 50 % errors, and a copy of another lesson. The peak
// resident size is printed after the runs (ru_maxrss).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <random>

#include "learn/copy_alignment.h"
#include "learn/copy_score.h"

namespace {

constexpr size_t kKeyLength = 65536;

CopySymbols Lesson(std::mt19937& random, const char* characters, size_t count) {
  CopySymbols text;
  for (size_t i = 0; i < kKeyLength; ++i) {
    text.push_back(i % 6 == 5 ? kWordGap : static_cast<CopySymbol>(characters[random() % count]));
  }
  return text;
}

// Each character is wrong with chance rate: a third each substituted,
// dropped, or followed by an extra one.
CopySymbols CopyWithErrors(const CopySymbols& key, double rate, std::mt19937& random) {
  CopySymbols copy;
  std::uniform_real_distribution<> chance(0, 1);
  for (const CopySymbol symbol : key) {
    if (chance(random) >= rate) {
      copy.push_back(symbol);
      continue;
    }
    switch (random() % 3) {
      case 0:
        copy.push_back('Q');
        break;
      case 1:
        break;
      default:
        copy.insert(copy.end(), {symbol, 'Q'});
    }
  }
  return copy;
}

void BM_AlignCopy(benchmark::State& state) {
  std::mt19937 random(27);
  const CopySymbols key = Lesson(random, "KMRSUAPTLOWI.NJEF0Y,VG5/Q9ZH38B?427C1D6X", 40);
  const CopySymbols copy = state.range(0) >= 0
                               ? CopyWithErrors(key, static_cast<double>(state.range(0)) / 100, random)
                               : Lesson(random, "KMRSUAPTLO", 10);
  for (auto _ : state) {
    CopyScore score = ScoreCopy(key, copy);
    benchmark::DoNotOptimize(score);
    state.counters["accuracy"] = score.Accuracy();
  }
}
// -1: a copy of another lesson, nothing in common but chance.
BENCHMARK(BM_AlignCopy)->Arg(0)->Arg(5)->Arg(30)->Arg(50)->Arg(-1)->Unit(benchmark::kMillisecond);

void BM_EditDistanceOnly(benchmark::State& state) {
  std::mt19937 random(27);
  const CopySymbols key = Lesson(random, "KMRSUAPTLOWI.NJEF0Y,VG5/Q9ZH38B?427C1D6X", 40);
  const CopySymbols copy = CopyWithErrors(key, 0.05, random);
  for (auto _ : state) benchmark::DoNotOptimize(EditDistance(key, copy));
}
BENCHMARK(BM_EditDistanceOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident size: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
