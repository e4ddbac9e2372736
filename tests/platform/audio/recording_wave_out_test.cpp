// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/recording_wave_out.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A lesson's 16-bit buffers and a practice window's 8-bit ones on one
// recorder: the wide stream has them all in order, 8-bit samples widened
// exactly (the ends of the range and silence included), while the 8-bit
// buffers and stream hold the 8-bit ones alone, as they always have.
TEST(RecordingWaveOut, WideStreamHoldsBothWidthsInOrder) {
  const std::vector<uint8_t> narrow = {0, 1, 127, 128, 129, 255};
  const std::vector<int16_t> wide = {-32768, -1, 0, 1, 32767};
  RecordingWaveOut device;
  WaveHeader header;
  header.wide = wide.data();
  header.length = static_cast<uint32_t>(wide.size());
  ASSERT_EQ(device.Write(header), kWaveOutOk);
  header.wide = nullptr;
  header.data = narrow.data();
  header.length = static_cast<uint32_t>(narrow.size());
  ASSERT_EQ(device.Write(header), kWaveOutOk);
  header.data = nullptr;
  header.length = 0;
  ASSERT_EQ(device.Write(header), kWaveOutOk) << "an empty buffer points at nothing";

  const std::vector<int16_t> expected = {-32768, -1, 0, 1, 32767, -32768, -32512, -256, 0, 256, 32512};
  EXPECT_EQ(device.WideStream(), expected);
  EXPECT_EQ(device.Stream(), narrow);
  EXPECT_EQ(device.Buffers().size(), 2u);
}

// Samples without a pointer to them are refused before anything is read or
// kept, as a live device refuses them, and the done bit stays clear.
TEST(RecordingWaveOut, AHeaderWithoutItsSamplesIsRefused) {
  RecordingWaveOut device;
  WaveHeader header;
  header.length = 10;
  EXPECT_EQ(device.PrepareHeader(header), kWaveOutBadHeader);
  EXPECT_EQ(device.Write(header), kWaveOutBadHeader);
  EXPECT_EQ(header.flags.load() & kWaveHeaderDone, 0u);
  EXPECT_TRUE(device.WideStream().empty());
  EXPECT_TRUE(device.Buffers().empty());
}

}  // namespace
