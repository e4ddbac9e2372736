// SPDX-License-Identifier: GPL-3.0-or-later
// The device's hand-over from one buffer to the next, driven by calling its
// fill (what SDL's audio callback runs) directly, period by period.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/audio/sdl_wave_out.h"

namespace {

std::vector<uint8_t> Samples(uint32_t length, int seed) {
  std::vector<uint8_t> samples(length);
  // Never silence, so that a sample lost or added shows.
  for (uint32_t i = 0; i < length; ++i) samples[i] = static_cast<uint8_t>(1 + (i * 7 + seed * 31) % 120);
  return samples;
}

bool Done(const WaveHeader& header) {
  return (header.flags.load(std::memory_order_acquire) & kWaveHeaderDone) != 0;
}

// A caller that writes its next buffer as soon as the last is done, as the
// send loop does when its ticks come more often than the fills; it rewrites
// the samples of a done buffer at once, as the sounder does with its one
// buffer.
struct Caller {
  explicit Caller(std::vector<std::vector<uint8_t>> all) : buffers(std::move(all)) {}

  // Writes buffers while the last one written is done; false once every
  // buffer is written and done.
  bool Feed(WaveHandOver& stream) {
    while (next == 0 || Done(header)) {
      if (next > 0) {
        ++doneCount;
        std::fill(scratch.begin(), scratch.end(), 0xEE);
      }
      if (next == buffers.size()) return false;
      scratch = buffers[next++];
      header.data = scratch.data();
      header.length = static_cast<uint32_t>(scratch.size());
      header.flags.store(0);
      stream.Start(header);
    }
    return true;
  }

  std::vector<uint8_t> Expected() const {
    std::vector<uint8_t> all;
    for (const auto& b : buffers) all.insert(all.end(), b.begin(), b.end());
    return all;
  }

  std::vector<std::vector<uint8_t>> buffers;
  std::vector<uint8_t> scratch;
  WaveHeader header;
  size_t next = 0;
  int doneCount = 0;
};

std::vector<uint8_t> Fill(WaveHandOver& stream, uint32_t length) {
  std::vector<uint8_t> out(length, 0x11);
  stream.Fill(out.data(), length);
  return out;
}

TEST(WaveHandOver, PlaysSilenceWhenNothingIsWritten) {
  WaveHandOver stream(256);
  EXPECT_EQ(Fill(stream, 256), std::vector<uint8_t>(256, kWaveSilence));
  EXPECT_FALSE(stream.Playing());
  EXPECT_EQ(stream.QueuedTail(), 0u);
}

// Buffers written back to back (each as soon as the last is done) follow one
// another without a sample between them, for every fill length against the
// lead and buffers shorter and longer than a fill.
TEST(WaveHandOver, BackToBackBuffersJoinWithoutASampleMissingOrAdded) {
  const uint32_t lengths[] = {1, 255, 256, 257, 511, 512, 513, 1000, 3000, 2, 256, 7000, 300};
  for (uint32_t period : {64u, 256u, 1024u}) {
    for (uint32_t lead : {period, 2 * period, 3 * period + 5}) {
      std::vector<std::vector<uint8_t>> buffers;
      for (size_t i = 0; i < std::size(lengths); ++i)
        buffers.push_back(Samples(lengths[i], static_cast<int>(i)));
      Caller caller(buffers);
      WaveHandOver stream(lead);
      std::vector<uint8_t> played;
      while (caller.Feed(stream)) {
        auto fill = Fill(stream, period);
        played.insert(played.end(), fill.begin(), fill.end());
      }
      // Drain the tail.
      for (int i = 0; i < 8; ++i) {
        auto fill = Fill(stream, period);
        played.insert(played.end(), fill.begin(), fill.end());
      }
      std::vector<uint8_t> expected = caller.Expected();
      ASSERT_GE(played.size(), expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()))
          << "period " << period << ", lead " << lead;
      EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(expected.size()), played.end(),
                              [](uint8_t s) { return s == kWaveSilence; }))
          << "period " << period << ", lead " << lead;
      EXPECT_EQ(caller.doneCount, static_cast<int>(std::size(lengths)));
    }
  }
}

// The same with fills of changing length, as a sound system may ask for.
TEST(WaveHandOver, JoinsAcrossFillsOfAnyLength) {
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> buffers;
  for (int i = 0; i < 200; ++i) buffers.push_back(Samples(1 + static_cast<uint32_t>(random() % 3000), i));
  Caller caller(buffers);
  WaveHandOver stream(1024);
  std::vector<uint8_t> played;
  while (caller.Feed(stream)) {
    auto fill = Fill(stream, 1 + static_cast<uint32_t>(random() % 1024));
    played.insert(played.end(), fill.begin(), fill.end());
  }
  auto rest = Fill(stream, 4096);
  played.insert(played.end(), rest.begin(), rest.end());
  std::vector<uint8_t> expected = caller.Expected();
  ASSERT_GE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
}

// A 16-bit stream hands over in whole samples of two bytes: buffers written
// back to back join with fills of any length in whole samples, a lead of
// several fills queues tails behind tails, done buffers play from the
// device's copy, and silence is 0.
TEST(WaveHandOver, WideBuffersJoinAcrossFillsOfAnyLength) {
  std::mt19937 random(11);
  std::vector<std::vector<int16_t>> buffers;
  for (int i = 0; i < 200; ++i) {
    std::vector<int16_t> samples(1 + random() % 3000);
    for (int16_t& sample : samples) sample = static_cast<int16_t>(random() | 1u);
    buffers.push_back(std::move(samples));
  }
  WaveHandOver stream(1024, WaveWidth::kSixteenBit);
  WaveHeader header;
  std::vector<int16_t> scratch;
  std::vector<int16_t> played;
  size_t next = 0;
  int done = 0;
  auto fill = [&](uint32_t samples) {
    std::vector<int16_t> out(samples, 0x1111);
    stream.Fill(reinterpret_cast<uint8_t*>(out.data()), samples * sizeof(int16_t));
    played.insert(played.end(), out.begin(), out.end());
  };
  while (true) {
    while (next == 0 || Done(header)) {
      if (next > 0) {
        ++done;
        std::fill(scratch.begin(), scratch.end(), int16_t{0x5EEE});
      }
      if (next == buffers.size()) break;
      scratch = buffers[next++];
      header.wide = scratch.data();
      header.length = static_cast<uint32_t>(scratch.size());
      header.flags.store(0);
      stream.Start(header);
    }
    if (done == static_cast<int>(buffers.size())) break;
    fill(1 + static_cast<uint32_t>(random() % 1024));
  }
  fill(4096);
  std::vector<int16_t> expected;
  for (const auto& buffer : buffers) expected.insert(expected.end(), buffer.begin(), buffer.end());
  ASSERT_GE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(expected.size()), played.end(),
                          [](int16_t s) { return s == 0; }));
  EXPECT_EQ(stream.QueuedTail(), 0u);
}

// The done bit comes in the fill after which the rest fits in the lead, and
// only then; it is set once and stays set.
TEST(WaveHandOver, DoneIsSetOnceWhenTheRestFitsTheLead) {
  const uint32_t period = 256;
  const uint32_t lead = 256;
  std::vector<uint8_t> samples = Samples(1000, 1);
  WaveHeader header;
  header.data = samples.data();
  header.length = 1000;
  WaveHandOver stream(lead);
  stream.Start(header);
  int doneInFill = -1;
  int transitions = 0;
  bool wasDone = false;
  for (int fill = 0; fill < 8; ++fill) {
    Fill(stream, period);
    if (Done(header) && !wasDone) {
      doneInFill = fill;
      ++transitions;
    }
    EXPECT_FALSE(wasDone && !Done(header)) << "the device never clears the bit";
    wasDone = Done(header);
  }
  // After fill 2, 1000 - 768 = 232 samples are left: they fit in 256.
  EXPECT_EQ(doneInFill, 2);
  EXPECT_EQ(transitions, 1);
  EXPECT_FALSE(stream.Playing());
  // Cleared by the caller (it reuses the header), the bit is not set again
  // for the same buffer.
  header.flags.store(0);
  for (int fill = 0; fill < 4; ++fill) Fill(stream, period);
  EXPECT_FALSE(Done(header));
}

// A buffer written after the last one's tail has run out starts with the very
// next fill: nothing but the silence before the write comes first.
TEST(WaveHandOver, LateWriteStartsAtOnce) {
  std::vector<uint8_t> first = Samples(600, 1);
  std::vector<uint8_t> second = Samples(900, 2);
  WaveHeader header;
  header.data = first.data();
  header.length = 600;
  WaveHandOver stream(256);
  stream.Start(header);
  std::vector<uint8_t> fill1 = Fill(stream, 256);
  std::vector<uint8_t> fill2 = Fill(stream, 256);
  ASSERT_TRUE(Done(header));
  std::vector<uint8_t> fill3 = Fill(stream, 256);  // the tail of 88, then silence
  EXPECT_TRUE(std::equal(first.begin() + 512, first.end(), fill3.begin()));
  EXPECT_TRUE(std::all_of(fill3.begin() + 88, fill3.end(), [](uint8_t s) { return s == kWaveSilence; }));
  EXPECT_EQ(Fill(stream, 256), std::vector<uint8_t>(256, kWaveSilence));

  header.data = second.data();
  header.length = 900;
  header.flags.store(0);
  stream.Start(header);
  std::vector<uint8_t> fill5 = Fill(stream, 256);
  EXPECT_TRUE(std::equal(fill5.begin(), fill5.end(), second.begin()));
}

// Once done, the caller's samples are never read again: the tail plays from
// the device's own copy.
TEST(WaveHandOver, TailPlaysFromItsOwnCopy) {
  std::vector<uint8_t> samples = Samples(300, 3);
  const std::vector<uint8_t> original = samples;
  WaveHeader header;
  header.data = samples.data();
  header.length = 300;
  WaveHandOver stream(256);
  stream.Start(header);
  std::vector<uint8_t> fill1 = Fill(stream, 256);
  ASSERT_TRUE(Done(header));
  EXPECT_EQ(stream.QueuedTail(), 44u);
  std::fill(samples.begin(), samples.end(), 0xEE);
  std::vector<uint8_t> fill2 = Fill(stream, 256);
  EXPECT_TRUE(std::equal(original.begin() + 256, original.end(), fill2.begin()));
  EXPECT_EQ(stream.QueuedTail(), 0u);
}

// With a lead of several fills, a short buffer can be handed over while the
// last one's tail is still queued: both wait in the tail, in order.
TEST(WaveHandOver, ShortBuffersQueueBehindATail) {
  std::vector<uint8_t> a = Samples(2000, 1);
  std::vector<uint8_t> b = Samples(100, 2);
  WaveHeader header;
  header.data = a.data();
  header.length = 2000;
  WaveHandOver stream(1024);
  stream.Start(header);
  std::vector<uint8_t> played = Fill(stream, 256);  // 1744 left
  auto more = Fill(stream, 256);                    // 1488 left
  played.insert(played.end(), more.begin(), more.end());
  more = Fill(stream, 256);  // 1232 left
  played.insert(played.end(), more.begin(), more.end());
  more = Fill(stream, 256);  // 976 left: done, all in the tail
  played.insert(played.end(), more.begin(), more.end());
  ASSERT_TRUE(Done(header));
  EXPECT_EQ(stream.QueuedTail(), 976u);
  header.data = b.data();
  header.length = 100;
  header.flags.store(0);
  stream.Start(header);
  more = Fill(stream, 256);  // from the tail only; b fits the lead: handed over behind it
  played.insert(played.end(), more.begin(), more.end());
  EXPECT_TRUE(Done(header));
  EXPECT_EQ(stream.QueuedTail(), 976u - 256u + 100u);
  for (int i = 0; i < 4; ++i) {
    more = Fill(stream, 256);
    played.insert(played.end(), more.begin(), more.end());
  }
  std::vector<uint8_t> expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
  EXPECT_TRUE(std::all_of(played.begin() + 2100, played.end(), [](uint8_t s) { return s == kWaveSilence; }));
}

// A buffer that fits in the lead as it is written is handed over at once:
// copied and done before Write returns, so that a caller can follow it with
// the next before the fill.
TEST(WaveHandOver, ShortBufferIsDoneAsItIsWritten) {
  std::vector<uint8_t> a = Samples(100, 1);
  std::vector<uint8_t> b = Samples(200, 2);
  WaveHeader header;
  header.data = a.data();
  header.length = 100;
  WaveHandOver stream(256);
  stream.Start(header);
  EXPECT_TRUE(Done(header));
  EXPECT_FALSE(stream.Playing());
  EXPECT_EQ(stream.QueuedTail(), 100u);
  header.length = 0;
  header.flags.store(0);
  stream.Start(header);
  EXPECT_TRUE(Done(header)) << "an empty buffer is done at once";
  header.data = b.data();
  header.length = 200;
  header.flags.store(0);
  stream.Start(header);
  EXPECT_TRUE(Done(header));
  std::vector<uint8_t> fill = Fill(stream, 256);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), fill.begin()));
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 156, fill.begin() + 100));
  fill = Fill(stream, 256);
  EXPECT_TRUE(std::equal(b.begin() + 156, b.end(), fill.begin()));
  EXPECT_TRUE(std::all_of(fill.begin() + 44, fill.end(), [](uint8_t s) { return s == kWaveSilence; }));
}

// A write while the last buffer is still playing (the caller did not wait)
// replaces it: the old one is never done and no longer read.
TEST(WaveHandOver, WriteWhilePlayingReplacesTheBuffer) {
  std::vector<uint8_t> a = Samples(5000, 1);
  std::vector<uint8_t> b = Samples(300, 2);
  WaveHeader first;
  first.data = a.data();
  first.length = 5000;
  WaveHeader second;
  second.data = b.data();
  second.length = 300;
  WaveHandOver stream(256);
  stream.Start(first);
  std::vector<uint8_t> fill1 = Fill(stream, 256);
  stream.Start(second);
  std::vector<uint8_t> fill2 = Fill(stream, 256);
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 256, fill2.begin()));
  EXPECT_FALSE(Done(first));
  EXPECT_TRUE(Done(second));
}

}  // namespace
