/*
 * Plays known sample buffers through a wave-out device and compares the bytes that SDL captured
 * with the bytes that were written. Each buffer is prepared, written and then waited for through
 * the done bit in its header before the next one goes out. The capture is read only after the
 * device's scope has closed. A second test writes with no device opened and expects both a failure
 * code and a done bit that stays clear.
 */
#include "platform/sdl_wave_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

// Polls every 2 ms and returns false after 10 seconds, so a buffer that is never finished fails
// the test instead of hanging it.
bool WaitUntilDone(const WaveHeader& header) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((header.flags.load(std::memory_order_acquire) & kWaveHeaderDone) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Drives the real SDL device through SDL's disk driver, which writes what it
// would play into a file.
TEST(SdlWaveOut, PlaysBuffersInOrderWithSilenceBetween) {
  TempDir dir;
  std::string capture = dir.File("capture.raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);

  std::vector<std::vector<uint8_t>> buffers;
  for (int b = 0; b < 3; ++b) {
    std::vector<uint8_t> samples(1500 + 700 * b);
    // Values stay within 10 to 109, and the step of 3, 4 or 5 gives each buffer its own pattern.
    // The search further down takes the first non-silent byte as a buffer's start, so sample 0,
    // which is 10, must differ from kWaveSilence.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(10 + (i * (b + 3)) % 100);
    buffers.push_back(samples);
  }
  {
    SdlWaveOut device;
    ASSERT_EQ(device.Open(), kWaveOutOk);
    for (const auto& samples : buffers) {
      WaveHeader header;
      header.data = samples.data();
      header.length = static_cast<uint32_t>(samples.size());
      ASSERT_EQ(device.PrepareHeader(header), kWaveOutOk);
      ASSERT_EQ(device.Write(header), kWaveOutOk);
      EXPECT_EQ(header.flags.load() & kWaveHeaderDone, 0u);
      ASSERT_TRUE(WaitUntilDone(header));
    }
  }
  ::unsetenv("SDL_AUDIODRIVER");
  ::unsetenv("SDL_DISKAUDIOFILE");

  std::string raw = TempDir::Read(capture);
  std::vector<uint8_t> stream(raw.begin(), raw.end());
  // Only silence between the buffers, and every buffer byte-exact in order.
  std::vector<uint8_t> expected;
  auto at = stream.begin();
  for (const auto& samples : buffers) {
    auto start = std::find_if(at, stream.end(), [](uint8_t s) { return s != kWaveSilence; });
    ASSERT_TRUE(std::all_of(at, start, [](uint8_t s) { return s == kWaveSilence; }));
    // std::equal is given no end for the stream, so the remaining length has to be checked first.
    ASSERT_GE(stream.end() - start, static_cast<long>(samples.size()));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), start));
    at = start + static_cast<long>(samples.size());
  }
  EXPECT_TRUE(std::all_of(at, stream.end(), [](uint8_t s) { return s == kWaveSilence; }));
}

TEST(SdlWaveOut, WriteWithoutADeviceFails) {
  SdlWaveOut device;
  WaveHeader header;
  uint8_t sample = 1;
  header.data = &sample;
  header.length = 1;
  EXPECT_NE(device.Write(header), kWaveOutOk);
  EXPECT_EQ(header.flags.load() & kWaveHeaderDone, 0u) << "a failed write is never done";
}

}  // namespace
