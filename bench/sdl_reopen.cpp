// SPDX-License-Identifier: GPL-3.0-or-later
// How long a Write takes when it opens the SDL device again after a rest:
// the time by which the first mark of a character written then comes later.
// Built and run by bench/sdl_reopen.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio/sdl_wave_out.h"

int main(int argc, char** argv) {
  using std::chrono::milliseconds;
  const int rests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  // A short hold-off, so that the run takes seconds.
  SdlWaveOut device(milliseconds(200));
  if (device.Open() != kWaveOutOk) return 1;
  const std::vector<uint8_t> samples(2000, 100);
  std::vector<double> times;
  for (int i = 0; i < rests; ++i) {
    while (!device.Resting()) std::this_thread::sleep_for(milliseconds(10));
    WaveHeader header;
    header.data = samples.data();
    header.length = static_cast<uint32_t>(samples.size());
    const auto start = std::chrono::steady_clock::now();
    if (device.Write(header) != kWaveOutOk) return 1;
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // The header must outlive the device's use of it.
    while ((header.flags.load(std::memory_order_acquire) & kWaveHeaderDone) == 0)
      std::this_thread::sleep_for(milliseconds(1));
  }
  std::sort(times.begin(), times.end());
  std::printf("Write after a rest, %d times: median %.2f ms, %.2f-%.2f ms\n", rests, times[times.size() / 2],
              times.front(), times.back());
  return 0;
}
