// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl_wave_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/recording_wave_out.h"
#include "sound/morse_sound.h"
#include "support/temp_dir.h"

namespace {

using std::chrono::milliseconds;

bool IsDone(const WaveHeader& header) {
  return (header.flags.load(std::memory_order_acquire) & kWaveHeaderDone) != 0;
}

bool WaitUntilDone(const WaveHeader& header, milliseconds poll = milliseconds(1)) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!IsDone(header)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

bool WaitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

std::vector<uint8_t> Samples(size_t length, int seed) {
  std::vector<uint8_t> samples(length);
  for (size_t i = 0; i < length; ++i) samples[i] = static_cast<uint8_t>(10 + (i * (seed + 3)) % 100);
  return samples;
}

// Runs the real SDL device on SDL's disk driver, which writes every period it
// would play into a file, one period per periodMs milliseconds.
class DiskAudio {
 public:
  explicit DiskAudio(int periodMs) : m_capture(m_dir.File("capture.raw")) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", m_capture.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", std::to_string(periodMs).c_str(), 1);
  }
  ~DiskAudio() {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIODELAY");
  }
  DiskAudio(const DiskAudio&) = delete;
  DiskAudio& operator=(const DiskAudio&) = delete;

  // What the disk driver wrote since the device was last opened: it starts
  // the file afresh at each opening.
  std::vector<uint8_t> Captured() const {
    std::string raw = TempDir::Read(m_capture);
    return {raw.begin(), raw.end()};
  }
  // Points the next opening at a file it cannot create.
  void BreakNextOpening() const {
    ::setenv("SDL_DISKAUDIOFILE", (m_dir.Path() / "gone" / "capture.raw").c_str(), 1);
  }
  void MendNextOpening() const { ::setenv("SDL_DISKAUDIOFILE", m_capture.c_str(), 1); }

 private:
  TempDir m_dir;
  std::string m_capture;
};

size_t LeadingSilence(const std::vector<uint8_t>& stream) {
  return static_cast<size_t>(
      std::find_if(stream.begin(), stream.end(), [](uint8_t s) { return s != kWaveSilence; }) -
      stream.begin());
}

bool AllSilence(std::vector<uint8_t>::const_iterator from, std::vector<uint8_t>::const_iterator to) {
  return std::all_of(from, to, [](uint8_t s) { return s == kWaveSilence; });
}

// True when stream is silence, then expected, then silence only; offset is
// where expected must start relative to the first sample that is not silence.
bool SilenceAroundExactly(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& expected,
                          long offset) {
  const long start = static_cast<long>(LeadingSilence(stream)) + offset;
  if (start < 0 || stream.size() < static_cast<size_t>(start) + expected.size()) return false;
  return std::equal(expected.begin(), expected.end(), stream.begin() + start) &&
         AllSilence(stream.begin() + start + static_cast<long>(expected.size()), stream.end());
}

// These tests keep up with SDL's thread from a test thread; should that be
// held up for more than a period (a very busy machine), silence would come
// between two buffers. A join that is wrong is wrong every time: a run is
// tried up to three times.
constexpr int kAttempts = 3;

// Plays the buffers, each written as soon as the last is done (polled every
// millisecond), and returns the capture; restedBetween tells whether the
// device was found resting before any buffer but the first.
std::vector<uint8_t> PlayBackToBack(const std::vector<std::vector<uint8_t>>& buffers,
                                    std::optional<milliseconds> restHoldOff = std::nullopt,
                                    bool* restedBetween = nullptr) {
  DiskAudio disk(50);
  {
    SdlWaveOut device(restHoldOff);
    if (device.Open() != kWaveOutOk) return {};
    WaveHeader header;
    std::vector<uint8_t> scratch;
    for (const auto& samples : buffers) {
      if (restedBetween != nullptr && &samples != &buffers.front() && device.Resting()) *restedBetween = true;
      scratch = samples;
      header.data = scratch.data();
      header.length = static_cast<uint32_t>(scratch.size());
      if (device.PrepareHeader(header) != kWaveOutOk || device.Write(header) != kWaveOutOk) return {};
      if (!WaitUntilDone(header)) return {};
      // The caller may reuse its samples as soon as the bit is set.
      std::fill(scratch.begin(), scratch.end(), 0xEE);
    }
    // Let the last tail play out.
    std::this_thread::sleep_for(milliseconds(250));
  }
  return disk.Captured();
}

std::vector<std::vector<uint8_t>> JoinedBuffers() {
  std::vector<std::vector<uint8_t>> buffers;
  const size_t lengths[] = {1500, 2200, 100, 882, 881, 883, 5000, 2900};
  for (size_t b = 0; b < std::size(lengths); ++b) buffers.push_back(Samples(lengths[b], static_cast<int>(b)));
  return buffers;
}

std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>>& buffers) {
  std::vector<uint8_t> joined;
  for (const auto& b : buffers) joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

// Each buffer written as soon as the last is done follows it on the very next
// sample: the capture is silence, then every buffer back to back, then
// silence.
TEST(SdlWaveOut, BackToBackBuffersJoinWithoutASampleMissingOrAdded) {
  const auto buffers = JoinedBuffers();
  bool exact = false;
  for (int attempt = 0; attempt < kAttempts && !exact; ++attempt) {
    exact = SilenceAroundExactly(PlayBackToBack(buffers), Joined(buffers), 0);
  }
  EXPECT_TRUE(exact);
}

// A rest begins only once nothing is queued: with a hold-off shorter than a
// period and than most buffers, buffers written back to back still never
// find the device closed, and none is cut (an opening would start the
// capture afresh).
TEST(SdlWaveOut, BackToBackBuffersNeverRestWhateverTheHoldOff) {
  const auto buffers = JoinedBuffers();
  bool exact = false;
  bool rested = false;
  for (int attempt = 0; attempt < kAttempts && !exact; ++attempt) {
    rested = false;
    exact = SilenceAroundExactly(PlayBackToBack(buffers, milliseconds(30), &rested), Joined(buffers), 0);
  }
  EXPECT_TRUE(exact);
  EXPECT_FALSE(rested);
}

// The device rests once the hold-off has passed after the last tail, and a
// buffer written then opens it again and plays whole from its first sample,
// at the start of a period of the new stream, as after Open. Short buffers
// are done inside Write, long ones over several periods.
TEST(SdlWaveOut, BufferAfterARestPlaysFromItsFirstSample) {
  DiskAudio disk(20);
  SdlWaveOut device(milliseconds(100));
  ASSERT_EQ(device.Open(), kWaveOutOk);
  const size_t lengths[] = {500, 3 * SdlWaveOut::kPeriodSamples + 77};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(WaitFor([&] { return device.Resting(); })) << "rests after Open and after each buffer";
    const std::vector<uint8_t> samples = Samples(length, static_cast<int>(length));
    WaveHeader header;
    header.data = samples.data();
    header.length = static_cast<uint32_t>(length);
    ASSERT_EQ(device.Write(header), kWaveOutOk);
    EXPECT_FALSE(device.Resting());
    ASSERT_TRUE(WaitUntilDone(header));
    ASSERT_TRUE(WaitFor([&] { return device.Resting(); }));
    const std::vector<uint8_t> stream = disk.Captured();
    EXPECT_EQ(LeadingSilence(stream) % SdlWaveOut::kPeriodSamples, 0u);
    EXPECT_TRUE(SilenceAroundExactly(stream, samples, 0));
  }
}

// Built without a hold-off, a device on SDL's disk driver never rests: the
// driver would start its file afresh at the next opening.
TEST(SdlWaveOut, DiskDriverKeepsTheWholeStreamInItsFile) {
  DiskAudio disk(20);
  SdlWaveOut device;
  ASSERT_EQ(device.Open(), kWaveOutOk);
  std::this_thread::sleep_for(SdlWaveOut::kRestHoldOff + milliseconds(500));
  EXPECT_FALSE(device.Resting());
}

// An opening after a rest that fails (the device is gone) fails the Write
// as a missing device does, and leaves its done bit clear; the next Write
// tries again.
TEST(SdlWaveOut, FailedOpeningAfterARestIsReportedAndTriedAgain) {
  DiskAudio disk(20);
  SdlWaveOut device(milliseconds(50));
  ASSERT_EQ(device.Open(), kWaveOutOk);
  ASSERT_TRUE(WaitFor([&] { return device.Resting(); }));
  const std::vector<uint8_t> samples = Samples(2000, 7);
  WaveHeader header;
  header.data = samples.data();
  header.length = 2000;
  disk.BreakNextOpening();
  EXPECT_EQ(device.Write(header), kWaveOutNoDevice);
  EXPECT_TRUE(device.Resting());
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(IsDone(header)) << "a failed write is never done";
  disk.MendNextOpening();
  ASSERT_EQ(device.Write(header), kWaveOutOk);
  ASSERT_TRUE(WaitUntilDone(header));
  ASSERT_TRUE(WaitFor([&] { return device.Resting(); }));
  EXPECT_TRUE(SilenceAroundExactly(disk.Captured(), samples, 0));
}

// A buffer written while nothing is queued starts with the next period.
TEST(SdlWaveOut, LateWriteStartsAtAPeriodBoundary) {
  DiskAudio disk(20);
  std::vector<uint8_t> first = Samples(700, 1);
  std::vector<uint8_t> second = Samples(3000, 2);
  {
    SdlWaveOut device;
    ASSERT_EQ(device.Open(), kWaveOutOk);
    WaveHeader header;
    header.data = first.data();
    header.length = 700;
    ASSERT_EQ(device.Write(header), kWaveOutOk);
    ASSERT_TRUE(WaitUntilDone(header));
    std::this_thread::sleep_for(milliseconds(150));
    header.data = second.data();
    header.length = 3000;
    ASSERT_EQ(device.Write(header), kWaveOutOk);
    ASSERT_TRUE(WaitUntilDone(header));
    std::this_thread::sleep_for(milliseconds(150));
  }
  std::vector<uint8_t> stream = disk.Captured();
  size_t a = LeadingSilence(stream);
  ASSERT_GE(stream.size(), a + 700);
  EXPECT_EQ(a % SdlWaveOut::kPeriodSamples, 0u) << "a write starts at a period";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), stream.begin() + static_cast<long>(a)));
  auto rest = std::vector<uint8_t>(stream.begin() + static_cast<long>(a + 700), stream.end());
  size_t gap = LeadingSilence(rest);
  size_t b = a + 700 + gap;
  EXPECT_GT(gap, 0u);
  EXPECT_EQ(b % SdlWaveOut::kPeriodSamples, 0u) << "a late write starts at the next period";
  ASSERT_GE(stream.size(), b + 3000);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), stream.begin() + static_cast<long>(b)));
}

// The done bit of a buffer is set once, no sooner than one lead before its
// end: all the buffer but the tail has gone into the stream by then. Cleared
// by the caller afterwards, it stays clear.
TEST(SdlWaveOut, DoneComesOnceWithinTheLeadOfTheEnd) {
  DiskAudio disk(20);
  std::vector<uint8_t> samples = Samples(20000, 4);
  SdlWaveOut device;
  ASSERT_EQ(device.Open(), kWaveOutOk);
  WaveHeader header;
  header.data = samples.data();
  header.length = 20000;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(device.Write(header), kWaveOutOk);
  EXPECT_FALSE(IsDone(header));
  ASSERT_TRUE(WaitUntilDone(header));
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The disk driver takes a period every 20 ms: the fills before the done
  // bit take at least that many periods, less the one running at the write.
  const uint32_t period = SdlWaveOut::kPeriodSamples;
  const auto fillsBeforeDone = (20000 - SdlWaveOut::kDoneLeadSamples + period - 1) / period;
  EXPECT_GE(elapsed, milliseconds(20) * (fillsBeforeDone - 1));
  header.flags.store(0);
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_FALSE(IsDone(header)) << "set again";
}

// Destroying the device while a done buffer's tail is still queued is safe:
// the tail is the device's own, the caller's samples are freed already.
TEST(SdlWaveOut, DestructionWhileATailIsQueuedIsSafe) {
  DiskAudio disk(30);
  auto device = std::make_unique<SdlWaveOut>();
  ASSERT_EQ(device->Open(), kWaveOutOk);
  auto samples = std::make_unique<std::vector<uint8_t>>(Samples(SdlWaveOut::kDoneLeadSamples + 10, 5));
  WaveHeader header;
  header.data = samples->data();
  header.length = static_cast<uint32_t>(samples->size());
  ASSERT_EQ(device->Write(header), kWaveOutOk);
  ASSERT_TRUE(WaitUntilDone(header));
  samples.reset();  // AddressSanitizer reports any later read of them
  // Within the period after the done bit: the tail is still queued, and a
  // fill may come before the device goes.
  std::this_thread::sleep_for(milliseconds(10));
  device.reset();
  SUCCEED();
}

// The same while the tail plays on for a few periods after the caller's
// samples are gone: it comes out whole.
TEST(SdlWaveOut, TailPlaysAfterTheCallerFreedItsSamples) {
  DiskAudio disk(20);
  const std::vector<uint8_t> original = Samples(3 * SdlWaveOut::kPeriodSamples + 77, 6);
  {
    SdlWaveOut device;
    ASSERT_EQ(device.Open(), kWaveOutOk);
    auto samples = std::make_unique<std::vector<uint8_t>>(original);
    WaveHeader header;
    header.data = samples->data();
    header.length = static_cast<uint32_t>(samples->size());
    ASSERT_EQ(device.Write(header), kWaveOutOk);
    ASSERT_TRUE(WaitUntilDone(header));
    samples.reset();
    std::this_thread::sleep_for(milliseconds(200));
  }
  std::vector<uint8_t> stream = disk.Captured();
  size_t start = LeadingSilence(stream);
  ASSERT_GE(stream.size(), start + original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), stream.begin() + static_cast<long>(start)));
}

// The sounder on the real device, polled as the send loop's 7 ms tick polls
// it: the stream is the WAV export's, character after character, without a
// sample between them.
TEST(SdlWaveOut, SounderStreamIsTheExportsSampleForSample) {
  // A long letter gap, a short one, a word gap.
  const std::string text = "AE<E>T 7";
  std::vector<uint8_t> expected;
  {
    auto recording = std::make_unique<RecordingWaveOut>();
    RecordingWaveOut* recorder = recording.get();
    auto sound = std::make_unique<CMorseSound>(std::move(recording));
    sound->SetSpeed(30);
    for (char ch : text) sound->SendChar(ch);
    expected = recorder->Stream();
  }
  bool exact = false;
  for (int attempt = 0; attempt < kAttempts && !exact; ++attempt) {
    // The disk driver takes a period every 40 ms.
    DiskAudio disk(40);
    {
      auto sound = std::make_unique<CMorseSound>(std::make_unique<SdlWaveOut>());
      sound->SetSpeed(30);
      for (char ch : text) {
        while (sound->IsBusy() != 0) std::this_thread::sleep_for(milliseconds(7));
        sound->SendChar(ch);
      }
      while (sound->IsBusy() != 0) std::this_thread::sleep_for(milliseconds(7));
      std::this_thread::sleep_for(milliseconds(300));
    }
    // Every mark starts with a sample of 128, silence's value.
    exact = SilenceAroundExactly(disk.Captured(), expected, -1);
  }
  EXPECT_TRUE(exact);
}

// 16-bit samples, never silence (0), for the 16-bit device.
std::vector<int16_t> WideSamples(size_t length, int seed) {
  std::vector<int16_t> samples(length);
  for (size_t i = 0; i < length; ++i)
    samples[i] = static_cast<int16_t>(-30000 + (i * (seed + 7) * 613) % 60000);
  std::replace(samples.begin(), samples.end(), int16_t{0}, int16_t{1});
  return samples;
}

std::vector<int16_t> WideCapture(const DiskAudio& disk) {
  const std::vector<uint8_t> bytes = disk.Captured();
  std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
  return samples;
}

// True when stream is silence, then expected, then silence only; and the
// first silence whole periods, as where a buffer starts the stream.
bool WideSilenceAroundExactly(const std::vector<int16_t>& stream, const std::vector<int16_t>& expected) {
  const auto start = std::find_if(stream.begin(), stream.end(), [](int16_t s) { return s != 0; });
  if (static_cast<size_t>(stream.end() - start) < expected.size()) return false;
  return (start - stream.begin()) % SdlWaveOut::kPeriodSamples == 0 &&
         std::equal(expected.begin(), expected.end(), start) &&
         std::all_of(start + static_cast<long>(expected.size()), stream.end(),
                     [](int16_t s) { return s == 0; });
}

// The 16-bit device plays wide buffers written back to back as one stream,
// with tails of two bytes a sample, and again from its first sample after
// it has rested and opened again (in 16 bits again).
TEST(SdlWaveOut, SixteenBitDevicePlaysWideBuffersBackToBackAndAfterARest) {
  std::vector<std::vector<int16_t>> buffers;
  const size_t lengths[] = {1500, 2200, 100, 882, 881, 883, 5000, 2900};
  for (size_t b = 0; b < std::size(lengths); ++b)
    buffers.push_back(WideSamples(lengths[b], static_cast<int>(b)));
  std::vector<int16_t> joined;
  for (const auto& buffer : buffers) joined.insert(joined.end(), buffer.begin(), buffer.end());
  const std::vector<int16_t> afterRest = WideSamples(3 * SdlWaveOut::kPeriodSamples + 77, 9);

  bool joinedExactly = false;
  bool afterRestExactly = false;
  for (int attempt = 0; attempt < kAttempts && !(joinedExactly && afterRestExactly); ++attempt) {
    DiskAudio disk(40);
    SdlWaveOut device(WaveWidth::kSixteenBit, milliseconds(150));
    ASSERT_EQ(device.Open(), kWaveOutOk);
    WaveHeader header;
    std::vector<int16_t> scratch;
    for (const auto& samples : buffers) {
      scratch = samples;
      header.wide = scratch.data();
      header.length = static_cast<uint32_t>(scratch.size());
      ASSERT_EQ(device.Write(header), kWaveOutOk);
      ASSERT_TRUE(WaitUntilDone(header));
      std::fill(scratch.begin(), scratch.end(), int16_t{0x5EEE});
    }
    ASSERT_TRUE(WaitFor([&] { return device.Resting(); }));
    joinedExactly = WideSilenceAroundExactly(WideCapture(disk), joined);

    header.wide = afterRest.data();
    header.length = static_cast<uint32_t>(afterRest.size());
    ASSERT_EQ(device.Write(header), kWaveOutOk);
    ASSERT_TRUE(WaitUntilDone(header));
    ASSERT_TRUE(WaitFor([&] { return device.Resting(); }));
    afterRestExactly = WideSilenceAroundExactly(WideCapture(disk), afterRest);
  }
  EXPECT_TRUE(joinedExactly);
  EXPECT_TRUE(afterRestExactly);
}

// A device opens in one format: a header of the other width, or one without
// its samples, is refused and never done, and the stream goes on with the
// next right one. Devices made by CreateWaveOut for a width are the same.
TEST(SdlWaveOut, AHeaderItCannotPlayIsRefused) {
  DiskAudio disk(20);
  const std::vector<uint8_t> narrow = Samples(500, 1);
  const std::vector<int16_t> wide = WideSamples(500, 1);
  const struct {
    const char* name;
    WaveWidth device;
    bool narrow, wide;
    int expected;
  } rows[] = {
      {"8-bit device, 8-bit header", WaveWidth::kEightBit, true, false, kWaveOutOk},
      {"8-bit device, 16-bit header", WaveWidth::kEightBit, false, true, kWaveOutBadHeader},
      {"8-bit device, a header with both", WaveWidth::kEightBit, true, true, kWaveOutBadHeader},
      {"8-bit device, no samples", WaveWidth::kEightBit, false, false, kWaveOutBadHeader},
      {"16-bit device, 16-bit header", WaveWidth::kSixteenBit, false, true, kWaveOutOk},
      {"16-bit device, 8-bit header", WaveWidth::kSixteenBit, true, false, kWaveOutBadHeader},
      {"16-bit device, a header with both", WaveWidth::kSixteenBit, true, true, kWaveOutOk},
      {"16-bit device, no samples", WaveWidth::kSixteenBit, false, false, kWaveOutBadHeader},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<WaveOut> device = CreateWaveOut(row.device);
    ASSERT_NE(dynamic_cast<SdlWaveOut*>(device.get()), nullptr);
    ASSERT_EQ(device->Open(), kWaveOutOk);
    WaveHeader header;
    header.data = row.narrow ? narrow.data() : nullptr;
    header.wide = row.wide ? wide.data() : nullptr;
    header.length = 500;
    EXPECT_EQ(device->PrepareHeader(header), row.expected);
    EXPECT_EQ(device->Write(header), row.expected);
    if (row.expected == kWaveOutOk) continue;
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(IsDone(header)) << "a refused write is never done";
    WaveHeader right;
    right.data = row.device == WaveWidth::kEightBit ? narrow.data() : nullptr;
    right.wide = row.device == WaveWidth::kSixteenBit ? wide.data() : nullptr;
    right.length = 500;
    EXPECT_EQ(device->Write(right), kWaveOutOk);
    EXPECT_TRUE(WaitUntilDone(right));
  }
}

// A factory installed for the tests makes the device for either width.
TEST(CreateWaveOut, AnInstalledFactoryServesEitherWidth) {
  RecordingWaveOut* made = nullptr;
  SetWaveOutFactory([&made] {
    auto device = std::make_unique<RecordingWaveOut>();
    made = device.get();
    return device;
  });
  for (WaveWidth width : {WaveWidth::kEightBit, WaveWidth::kSixteenBit}) {
    const std::unique_ptr<WaveOut> device = CreateWaveOut(width);
    EXPECT_EQ(device.get(), made);
  }
  SetWaveOutFactory({});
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
