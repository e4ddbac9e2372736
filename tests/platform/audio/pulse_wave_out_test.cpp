// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse_wave_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/private_sound_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool IsDone(const WaveHeader& header) {
  return (header.flags.load(std::memory_order_acquire) & kWaveHeaderDone) != 0;
}

// Buffers of the lengths given, of noise that is never silence, so that each
// one is found in a recording at one place only.
std::vector<std::vector<uint8_t>> Buffers(const std::vector<uint32_t>& lengths, uint32_t seed = 1) {
  std::vector<std::vector<uint8_t>> buffers;
  uint32_t state = seed;
  for (uint32_t length : lengths) {
    std::vector<uint8_t> samples(length);
    for (uint8_t& sample : samples) {
      state = state * 1664525u + 1013904223u;
      sample = static_cast<uint8_t>(1 + (state >> 24) % 120);
    }
    buffers.push_back(std::move(samples));
  }
  return buffers;
}

// The same, each ending in 50 ms of silence as a character ends in its gap:
// when the queue runs dry PipeWire may put a cycle of silence of its own
// into that gap.
std::vector<std::vector<uint8_t>> Characters(const std::vector<uint32_t>& lengths, uint32_t seed = 1) {
  auto buffers = Buffers(lengths, seed);
  for (auto& buffer : buffers) buffer.insert(buffer.end(), kWaveSampleRate / 20, kWaveSilence);
  return buffers;
}

std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>>& buffers) {
  std::vector<uint8_t> joined;
  for (const auto& buffer : buffers) joined.insert(joined.end(), buffer.begin(), buffer.end());
  return joined;
}

// Where needle starts in haystack, or -1.
long Find(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
  return found == haystack.end() ? -1 : static_cast<long>(found - haystack.begin());
}

// Writes the buffers one after the other as the send loop does: a 7 ms tick
// that writes the next buffer once the last one is done. beforeWrite(k) runs
// before buffer k is written (a stall, a killed server); every tick reports
// the heard clock. Returns each Write's result.
struct Playback {
  std::vector<int> results;
  std::vector<std::pair<Clock::time_point, uint64_t>> heard;  // when, heard samples
};

// The same for count buffers of samples in all, of either width: pointAt(header,
// k) points the header at buffer k.
Playback PlayHeaders(PulseWaveOut& device, size_t count, uint64_t samples,
                     const std::function<void(WaveHeader&, size_t)>& pointAt,
                     const std::function<void(size_t)>& beforeWrite = {}) {
  Playback playback;
  WaveHeader header;
  header.flags.store(kWaveHeaderDone);
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  size_t next = 0;
  while (Clock::now() < deadline) {
    uint64_t heard = 0;
    if (device.HeardSamples(heard)) playback.heard.emplace_back(Clock::now(), heard);
    if (next == count) {
      if (heard >= samples) break;
    } else if (IsDone(header)) {
      if (beforeWrite) beforeWrite(next);
      pointAt(header, next);
      playback.results.push_back(device.Write(header));
      ++next;
    }
    std::this_thread::sleep_for(milliseconds(7));
  }
  return playback;
}

Playback Play(PulseWaveOut& device, const std::vector<std::vector<uint8_t>>& buffers,
              const std::function<void(size_t)>& beforeWrite = {}) {
  return PlayHeaders(
      device, buffers.size(), Joined(buffers).size(),
      [&](WaveHeader& header, size_t k) {
        header.data = buffers[k].data();
        header.length = static_cast<uint32_t>(buffers[k].size());
      },
      beforeWrite);
}

// The device against a private server: PulseAudio, or PipeWire through its
// PulseAudio service.
template <typename Server>
class WaveOutOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_server.Available()) GTEST_SKIP() << "no sound server of this kind to start";
    m_recorder = std::make_unique<MonitorRecorder>();
    ASSERT_TRUE(m_recorder->WaitUntilRecording());
    ASSERT_EQ(m_device.Open(), kWaveOutOk) << m_device.ErrorText();
  }
  // Everything the sink played from the start of the test.
  std::vector<uint8_t> Recording() {
    std::this_thread::sleep_for(milliseconds(300));
    m_recorder->Stop();
    return m_recorder->Samples();
  }

  Server m_server;
  std::unique_ptr<MonitorRecorder> m_recorder;
  PulseWaveOut m_device;
};

struct ServerNames {
  template <typename Server>
  static std::string GetName(int) {
    return std::is_same_v<Server, PrivatePipeWireServer> ? "PipeWire" : "PulseAudio";
  }
};
using Servers = ::testing::Types<PrivateSoundServer, PrivatePipeWireServer>;
TYPED_TEST_SUITE(WaveOutOnServer, Servers, ServerNames);

using PulseWaveOutTest = WaveOutOnServer<PrivateSoundServer>;

// Characters from a dit at speed 30 to a long word gap, written back to back.
const std::vector<uint32_t> kLengths = {4410, 1470, 30870, 5880, 2940, 88200, 1470, 13230, 7350,  4410,
                                        8820, 1470, 19110, 2940, 4410, 10290, 1470, 5880,  44100, 2940};

TYPED_TEST(WaveOutOnServer, BuffersWrittenBackToBackPlayAsOneStream) {
  const auto buffers = Characters(kLengths);
  const Playback playback = Play(this->m_device, buffers);
  EXPECT_EQ(playback.results, std::vector<int>(buffers.size(), kWaveOutOk));
  EXPECT_GE(Find(this->Recording(), Joined(buffers)), 0);
}

TYPED_TEST(WaveOutOnServer, AStallOfTheWritingThreadIsNotHeard) {
  const auto buffers = Characters(kLengths);
  Play(this->m_device, buffers, [](size_t k) {
    if (k == 4 || k == 12) std::this_thread::sleep_for(milliseconds(200));
  });
  EXPECT_GE(Find(this->Recording(), Joined(buffers)), 0);
}

TYPED_TEST(WaveOutOnServer, ABufferAfterSilenceStartsWholeAndSilenceIsSilence) {
  // Keyboard input: the queue runs dry between key presses, and each key's
  // character must start with its first sample and play whole.
  const auto buffers = Characters({5880, 3000, 5000});
  Play(this->m_device, buffers, [](size_t k) {
    if (k > 0) std::this_thread::sleep_for(milliseconds(600));
  });
  const std::vector<uint8_t> recording = this->Recording();
  long from = 0;
  for (const auto& buffer : buffers) {
    std::vector<uint8_t> rest(recording.begin() + from, recording.end());
    const long at = Find(rest, buffer);
    ASSERT_GE(at, 0);
    from += at + static_cast<long>(buffer.size());
  }
  // What the server plays while the stream stands is silence, not the
  // lowest level (a thump at every pause).
  EXPECT_EQ(std::count(recording.begin(), recording.end(), 0), 0);
}

TYPED_TEST(WaveOutOnServer, TheEndOfTheLastBufferPlaysWithoutAnother) {
  // PipeWire plays a stream a whole cycle at a time: the end of a buffer
  // that is no whole number of cycles must not wait for the next one (the
  // end of a mark at high speeds).
  const auto buffers = Buffers({5000});
  Play(this->m_device, buffers);
  const std::vector<uint8_t> tail(buffers[0].end() - 900, buffers[0].end());
  EXPECT_GE(Find(this->Recording(), tail), 0);
}

TEST_F(PulseWaveOutTest, TheHeardClockNeverRunsAheadOfTheRecording) {
  const auto buffers = Buffers(kLengths);
  const Playback playback = Play(m_device, buffers);
  const long start = Find(Recording(), Joined(buffers));
  ASSERT_GE(start, 0);
  // The monitor has each sample when the sink renders it, before it is
  // played; the recorder gets them in blocks a little later. As the server
  // renders by its clock, the time a sample was rendered is found from a
  // line fitted to the arrivals: its slope the server's rate, its origin the
  // earliest arrival against it (the blocks can only come late).
  const auto arrivals = m_recorder->Arrivals();
  ASSERT_GT(arrivals.size(), 10u);
  auto seconds = [&](Clock::time_point t) {
    return std::chrono::duration<double>(t - arrivals[0].time).count();
  };
  double meanT = 0, meanN = 0;
  for (const auto& arrival : arrivals) {
    meanT += seconds(arrival.time) / static_cast<double>(arrivals.size());
    meanN += static_cast<double>(arrival.samples) / static_cast<double>(arrivals.size());
  }
  double covariance = 0, variance = 0;
  for (const auto& arrival : arrivals) {
    covariance += (seconds(arrival.time) - meanT) * (static_cast<double>(arrival.samples) - meanN);
    variance += (seconds(arrival.time) - meanT) * (seconds(arrival.time) - meanT);
  }
  const double rate = covariance / variance;
  double origin = 1e9;
  for (const auto& arrival : arrivals) {
    origin = std::min(origin, seconds(arrival.time) - static_cast<double>(arrival.samples) / rate);
  }
  EXPECT_NEAR(rate, kWaveSampleRate, kWaveSampleRate * 0.01);
  size_t checked = 0;
  for (const auto& [when, heard] : playback.heard) {
    const double rendered = (seconds(when) - origin) * rate - static_cast<double>(start);
    // One millisecond for the fit.
    EXPECT_LE(static_cast<double>(heard), std::max(rendered, 0.0) + kWaveSampleRate / 1000.0)
        << "tick " << checked;
    ++checked;
  }
  EXPECT_GT(checked, 100u);
  EXPECT_EQ(playback.heard.back().second, Joined(buffers).size());
}

TEST_F(PulseWaveOutTest, AServerThatDiesIsReportedOnceAndComesBack) {
  const auto buffers = Buffers(kLengths);
  std::thread comeBack;
  const Playback playback = Play(m_device, buffers, [&](size_t k) {
    if (k != 6) return;
    m_server.Kill();
    std::this_thread::sleep_for(milliseconds(300));
    // The program keeps running while the server is away; one comes back on
    // the same socket a little later.
    comeBack = std::thread([&] {
      std::this_thread::sleep_for(milliseconds(500));
      if (!m_server.Start()) return;
      m_recorder = std::make_unique<MonitorRecorder>();
      m_recorder->WaitUntilRecording();
    });
  });
  comeBack.join();
  std::vector<int> expected(buffers.size(), kWaveOutOk);
  expected[6] = kWaveOutNoDevice;
  EXPECT_EQ(playback.results, expected);
  // Everything after the failure plays on the new server, the kept buffer
  // first: the clock reached the end, and the rest of the text is whole.
  EXPECT_EQ(playback.heard.back().second, Joined(buffers).size());
  const std::vector<std::vector<uint8_t>> rest(buffers.begin() + 7, buffers.end());
  EXPECT_GE(Find(Recording(), Joined(rest)), 0);
}

TEST_F(PulseWaveOutTest, AServerThatDiesPlaysAgainFromTheFirstCharacterNotHeard) {
  // Characters of 60 ms: about nine are queued at the server when it dies.
  const auto buffers = Buffers(std::vector<uint32_t>(24, 2646), 3);
  std::unique_ptr<MonitorRecorder> dead;
  std::thread comeBack;
  std::optional<Clock::time_point> killedAt;
  Clock::time_point backAt = Clock::time_point::max();
  const Playback playback = Play(m_device, buffers, [&](size_t k) {
    if (k != 14) return;
    m_server.Kill();
    killedAt = Clock::now();
    dead = std::move(m_recorder);
    dead->Stop();
    comeBack = std::thread([&] {
      std::this_thread::sleep_for(milliseconds(500));
      backAt = Clock::now();
      if (!m_server.Start()) return;
      auto recorder = std::make_unique<MonitorRecorder>();
      recorder->WaitUntilRecording();
      m_recorder = std::move(recorder);
    });
  });
  comeBack.join();
  ASSERT_TRUE(killedAt.has_value());
  ASSERT_NE(m_recorder, nullptr) << "the server did not come back";
  // What the clock said was heard while no server played: it stands.
  uint64_t shown = 0;
  for (const auto& [when, heard] : playback.heard) {
    if (when > *killedAt && when < backAt) shown = std::max(shown, heard);
  }
  // The first character not heard to its end, and everything after it,
  // plays on the new server, whole and in order, from its start.
  size_t first = 0;
  while (first < buffers.size() && (first + 1) * buffers[0].size() <= shown) ++first;
  ASSERT_GT(first, 0u);
  ASSERT_LT(first, 14u) << "nothing queued at the dead server was left unheard";
  const std::vector<uint8_t> after = Recording();
  const std::vector<std::vector<uint8_t>> rest(buffers.begin() + static_cast<long>(first), buffers.end());
  const long replayed = Find(after, Joined(rest));
  ASSERT_GE(replayed, 0) << "characters after the " << first << "th were lost";
  // None is heard twice: the one before it played only on the dead server,
  // and so did every character shown (all but their last 100 ms, which may
  // not have reached the recorder when the server went).
  EXPECT_LT(Find(after, buffers[first - 1]), 0);
  std::vector<uint8_t> played =
      Joined(std::vector<std::vector<uint8_t>>(buffers.begin(), buffers.begin() + static_cast<long>(first)));
  played.resize(played.size() - std::min<size_t>(played.size(), kWaveSampleRate / 10));
  EXPECT_GE(Find(dead->Samples(), played), 0);
  EXPECT_EQ(playback.heard.back().second, Joined(buffers).size());
}

// A buffer of either width.
struct MixedBuffer {
  std::vector<uint8_t> narrow;
  std::vector<int16_t> wide;
};

// The stream the buffers make in 16 bits.
std::vector<int16_t> Widened(const std::vector<MixedBuffer>& buffers) {
  std::vector<int16_t> stream;
  for (const MixedBuffer& buffer : buffers) {
    std::transform(buffer.narrow.begin(), buffer.narrow.end(), std::back_inserter(stream), WidenSample);
    stream.insert(stream.end(), buffer.wide.begin(), buffer.wide.end());
  }
  return stream;
}

// Noise over the whole 16-bit range, never silence and never an 8-bit sample
// widened, so that a byte lost, swapped or narrowed shows.
std::vector<int16_t> WideNoise(uint32_t length, uint32_t seed) {
  std::vector<int16_t> samples(length);
  uint32_t state = seed;
  for (int16_t& sample : samples) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<int16_t>((state >> 16) | 1u);
  }
  return samples;
}

// The same ending in 50 ms of silence, as a character ends in its gap: where
// the queue runs dry PipeWire may put silence of its own into that gap.
std::vector<int16_t> WideCharacter(uint32_t length, uint32_t seed) {
  std::vector<int16_t> samples = WideNoise(length, seed);
  samples.insert(samples.end(), kWaveSampleRate / 20, 0);
  return samples;
}

Playback PlayMixed(PulseWaveOut& device, const std::vector<MixedBuffer>& buffers,
                   const std::function<void(size_t)>& beforeWrite) {
  return PlayHeaders(
      device, buffers.size(), Widened(buffers).size(),
      [&](WaveHeader& header, size_t k) {
        const MixedBuffer& buffer = buffers[k];
        header.data = buffer.narrow.empty() ? nullptr : buffer.narrow.data();
        header.wide = buffer.wide.empty() ? nullptr : buffer.wide.data();
        header.length = static_cast<uint32_t>(buffer.narrow.size() + buffer.wide.size());
      },
      beforeWrite);
}

// The lesson window's 16-bit buffers, and the practice window's 8-bit ones
// between them on one stream, against a private server whose monitor is
// recorded in 16-bit samples (PulseAudio's sink holds them too, PipeWire's
// holds floats): what it plays is what was written, each 8-bit sample
// widened.
template <typename Server>
class WideWaveOutOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (std::is_same_v<Server, PrivateSoundServer>) {
      m_server = std::make_unique<Server>(kWideSamples);
    } else {
      m_server = std::make_unique<Server>();
    }
    if (!m_server->Available()) GTEST_SKIP() << "no sound server of this kind to start";
    m_recorder = std::make_unique<MonitorRecorder>(kWideSamples);
    ASSERT_TRUE(m_recorder->WaitUntilRecording());
    ASSERT_EQ(m_device.Open(), kWaveOutOk) << m_device.ErrorText();
  }
  std::vector<int16_t> Recording() {
    std::this_thread::sleep_for(milliseconds(300));
    m_recorder->Stop();
    return m_recorder->WideSamples();
  }

  std::unique_ptr<Server> m_server;
  std::unique_ptr<MonitorRecorder> m_recorder;
  PulseWaveOut m_device;
};
TYPED_TEST_SUITE(WideWaveOutOnServer, Servers, ServerNames);

TYPED_TEST(WideWaveOutOnServer, BuffersOfBothWidthsPlayAsOneStreamAndAfterAPause) {
  const auto narrow = Buffers({2940, 13230}, 5);
  const std::vector<MixedBuffer> buffers = {
      {{}, WideNoise(30870, 1)},
      {narrow[0], {}},
      {{}, WideNoise(1470, 2)},
      {{}, WideCharacter(5880, 3)},
      // After a pause: the stream ran dry and starts again.
      {{}, WideNoise(4410, 4)},
      {narrow[1], {}},
      {{}, WideCharacter(8820, 6)},
  };
  const Playback playback = PlayMixed(this->m_device, buffers, [](size_t k) {
    if (k == 4) std::this_thread::sleep_for(milliseconds(600));
  });
  EXPECT_EQ(playback.results, std::vector<int>(buffers.size(), kWaveOutOk));
  EXPECT_EQ(playback.heard.back().second, Widened(buffers).size());
  const std::vector<int16_t> recording = this->Recording();
  const std::vector<int16_t> before = Widened({buffers.begin(), buffers.begin() + 4});
  const std::vector<int16_t> after = Widened({buffers.begin() + 4, buffers.end()});
  const auto first = std::search(recording.begin(), recording.end(), before.begin(), before.end());
  ASSERT_NE(first, recording.end());
  const auto gap = first + static_cast<long>(before.size());
  const auto second = std::search(gap, recording.end(), after.begin(), after.end());
  ASSERT_NE(second, recording.end());
  // The pause, the server's silence and the device's lead or pad, is silence.
  EXPECT_TRUE(std::all_of(gap, second, [](int16_t sample) { return sample == 0; }));
}

using PipeWireWaveOutTest = WaveOutOnServer<PrivatePipeWireServer>;

TEST_F(PipeWireWaveOutTest, TheHeardClockFollowsTheGraphsCycleAcrossAChangeOfQuantum) {
  // Another program asks for a low latency a few characters in, and goes a
  // few characters later: the graph runs 256-sample cycles in between.
  const auto buffers = Characters(kLengths);
  std::vector<std::pair<size_t, int64_t>> cycles;  // buffer about to be written, the clock's cycle
  const Playback playback = Play(m_device, buffers, [&](size_t k) {
    cycles.emplace_back(k, m_device.GraphCycle());
    if (k == 6)
      private_sound_server::Run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "256"});
    if (k == 14)
      private_sound_server::Run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0"});
  });
  const auto cycleAt = [&](size_t k) { return cycles.at(k).second; };
  EXPECT_EQ(cycleAt(5), 1024);
  // Buffers 6 to 11 play for more than a second at the shorter cycle, and
  // 14 to 19 for two seconds at the longer one again.
  EXPECT_EQ(cycleAt(12), 256);
  EXPECT_EQ(m_device.GraphCycle(), 1024);
  // Every character plays, in order, and the clock counts them all. (Where
  // the quantum shrinks PipeWire drops the rest of the longer cycle it had
  // taken, inside whatever sounds then: that is the server's.)
  const std::vector<uint8_t> recording = Recording();
  long from = 0;
  for (const auto& buffer : buffers) {
    const std::vector<uint8_t> start(buffer.begin(), buffer.begin() + 1000);
    const long at = Find(std::vector<uint8_t>(recording.begin() + from, recording.end()), start);
    ASSERT_GE(at, 0) << "a character was lost, or played out of order";
    from += at + 1000;
  }
  EXPECT_EQ(playback.heard.back().second, Joined(buffers).size());
  EXPECT_TRUE(std::is_sorted(playback.heard.begin(), playback.heard.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; }));
}

}  // namespace

namespace {

// Which device a new sounder gets, from the environment and whether a server
// answers.
TEST(CreateWaveOut, ChoosesTheServerWhenOneAnswersUnlessToldOtherwise) {
  PrivateSoundServer server;
  if (!server.Available()) GTEST_SKIP() << "no pulseaudio to start";
  const std::string absent = "unix:/nonexistent/sorvane-test/pulse.sock";
  const struct {
    const char* name;
    std::optional<std::string> forced, sdlDriver, pulseServer;
    bool expectServer;
  } rows[] = {
      {"a server answers", std::nullopt, std::nullopt, std::nullopt, true},
      {"no server answers", std::nullopt, std::nullopt, absent, false},
      {"SDL_AUDIODRIVER set", std::nullopt, "dummy", std::nullopt, false},
      {"forced to SDL", "sdl", std::nullopt, std::nullopt, false},
      {"forced to the server, none answering", "pulse", std::nullopt, absent, true},
  };
  for (const auto& row : rows) {
    ScopedEnvironment forced("SORVANE_AUDIO", row.forced);
    ScopedEnvironment driver("SDL_AUDIODRIVER", row.sdlDriver);
    std::optional<ScopedEnvironment> pulse;
    if (row.pulseServer) pulse.emplace("PULSE_SERVER", row.pulseServer);
    const std::unique_ptr<WaveOut> device = CreateWaveOut();
    EXPECT_EQ(dynamic_cast<PulseWaveOut*>(device.get()) != nullptr, row.expectServer) << row.name;
  }
}

}  // namespace
