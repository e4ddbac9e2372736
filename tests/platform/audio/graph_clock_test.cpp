// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/graph_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/wave_out.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A stream on a PipeWire graph as its pulse service reports it. The graph
// runs cycles of `quantum` of its own samples at graphRate (the quantum
// changes to each of `changes` from its time on), in the stream's samples a
// cycle is quantum * 44,100 / graphRate long, and the sink's clock runs
// `ppm` parts per million off the steady clock. At the start of each cycle
// the service takes the next cycle's samples, so its read index is one to
// two cycles ahead of what has gone through the sink. From frozenAt, for
// frozenFor, the graph runs late: the read index stands while the sink
// plays on from its own buffer.
struct QuantumChange {
  Clock::duration at;
  int64_t quantum;
};

struct Graph {
  int64_t quantum = 1024;
  int64_t graphRate = kWaveSampleRate;
  std::vector<QuantumChange> changes{};
  double ppm = 0;
  Clock::time_point start{};
  Clock::time_point frozenAt = Clock::time_point::max();
  Clock::duration frozenFor{};
  Clock::time_point stoodAt = Clock::time_point::max();
  Clock::duration stoodFor{};

  double Through(Clock::time_point t) const {
    // While the whole graph stands, its sink plays nothing either.
    if (t >= stoodAt) t = std::max(stoodAt, t - stoodFor);
    const double steady = static_cast<double>(GraphClock::Samples(t) - GraphClock::Samples(start));
    return steady * (1 + ppm * 1e-6);
  }
  // The cycle that starts at stream sample `at`, in the stream's samples.
  double CycleAt(double at) const {
    int64_t q = quantum;
    for (const QuantumChange& change : changes) {
      if (at >= static_cast<double>(GraphClock::Samples(start + change.at) - GraphClock::Samples(start))) {
        q = change.quantum;
      }
    }
    return static_cast<double>(q) * kWaveSampleRate / static_cast<double>(graphRate);
  }
  // The cycle being played at t.
  double CycleNow(Clock::time_point t) const { return CycleAt(Boundaries(Through(t)).first); }
  // The starts of the cycle playing at `through` and of the one after next.
  std::pair<double, double> Boundaries(double through) const {
    if (starts.empty()) starts.push_back(0);
    while (starts.back() <= through + 4 * kMaxCycle) starts.push_back(starts.back() + CycleAt(starts.back()));
    const auto after = std::upper_bound(starts.begin(), starts.end(), through);
    return {*(after - 1), *(after + 1)};
  }
  static constexpr double kMaxCycle = 8192;
  mutable std::vector<double> starts{};  // of the cycles so far
  int64_t ReadIndex(Clock::time_point t) const {
    if (t >= frozenAt && t < frozenAt + frozenFor) t = frozenAt;
    return static_cast<int64_t>(Boundaries(Through(t)).second);
  }
};

// Plays the graph for `length`, asking for reports as the device does (every
// 10 ms while the clock learns the cycle, else every 100 ms), with the
// server's answers coming back after 0.2 to 1.6 ms, and one in eight after
// 5 to 30 ms more. Every 7 ms tick compares the clock with the ear: the most
// it was ahead, and the most it trailed where `counts` says so, in samples
// and in cycles of the quantum then playing.
struct Drift {
  double maxAhead = 0;
  double maxAheadCounted = 0;
  double maxBehind = 0;
  double maxBehindCycles = 0;
};

Drift Play(GraphClock& clock, const Graph& graph, Clock::duration length,
           const std::function<bool(Clock::duration)>& counts) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> leg(100, 800);  // microseconds each way
  std::uniform_int_distribution<int> late(5000, 30000);
  clock.SetGraphRate(graph.graphRate);
  Drift drift;
  auto nextAsk = graph.start;
  for (auto now = graph.start; now < graph.start + length; now += milliseconds(7)) {
    if (now >= nextAsk) {
      const auto made = now + microseconds(leg(random));
      auto arrival = made + microseconds(leg(random));
      if (random() % 8 == 0) arrival += microseconds(late(random));
      clock.NoteReport(graph.ReadIndex(made), true, made, arrival - now <= microseconds(2000));
      nextAsk = arrival + (clock.Learning() ? milliseconds(10) : milliseconds(100));
    }
    const double error = static_cast<double>(clock.Heard(now)) - graph.Through(now);
    drift.maxAhead = std::max(drift.maxAhead, error);
    if (counts(now - graph.start)) {
      drift.maxAheadCounted = std::max(drift.maxAheadCounted, error);
      drift.maxBehind = std::max(drift.maxBehind, -error);
      drift.maxBehindCycles = std::max(drift.maxBehindCycles, -error / graph.CycleNow(now));
    }
  }
  return drift;
}

Drift Play(GraphClock& clock, const Graph& graph, Clock::duration length, Clock::duration settle) {
  return Play(clock, graph, length, [&](Clock::duration at) { return at >= settle; });
}

class GraphClockDrift : public ::testing::TestWithParam<double> {};

TEST_P(GraphClockDrift, TrailsTheEarByLessThanACycleAndIsNeverAhead) {
  // Ten minutes of one run, as a long practice text plays; a sound card's
  // clock may be off by 100 ppm, 2.6 ms a minute.
  GraphClock clock;
  const Graph graph{.ppm = GetParam()};
  const Drift drift = Play(clock, graph, std::chrono::minutes(10), milliseconds(250));
  // Ahead by no more than the drift over the clock's window.
  EXPECT_LE(drift.maxAhead, 10);
  EXPECT_LE(drift.maxBehind, static_cast<double>(graph.quantum));
}

INSTANTIATE_TEST_SUITE_P(SoundCardClocks, GraphClockDrift, ::testing::Values(-100.0, 0.0, 100.0));

TEST(GraphClockTest, AMomentTheGraphRanLateIsForgotten) {
  // The late reports make the cycle look longer, and the clock trails more
  // while they are in its window; two seconds later it is back within a
  // cycle.
  GraphClock clock;
  const Graph graph{.frozenAt = Clock::time_point{} + std::chrono::seconds(5),
                    .frozenFor = milliseconds(250)};
  const Drift drift = Play(clock, graph, std::chrono::seconds(20), milliseconds(7550));
  EXPECT_LE(drift.maxAhead, 0);
  EXPECT_LE(drift.maxBehind, static_cast<double>(graph.quantum));
}

// The whole graph stands for a moment (its sink plays nothing either), so the
// ear falls back for good. The clock cannot know of it before a report shows
// it, which for a stand shorter than a cycle may take a few reports: it is
// never ahead by more than the graph stood, and not at all a second later.
class GraphClockStand : public ::testing::TestWithParam<std::pair<int64_t, int>> {};

TEST_P(GraphClockStand, TheNextReportHoldsTheClockBackByAsLongAsTheGraphStood) {
  const auto [quantum, stoodMs] = GetParam();
  GraphClock clock;
  const auto stoodAt = Clock::time_point{} + std::chrono::seconds(5);
  const Graph graph{.quantum = quantum, .stoodAt = stoodAt, .stoodFor = milliseconds(stoodMs)};
  const auto next = stoodAt - Clock::time_point{} + milliseconds(stoodMs + 1000);
  const Drift drift = Play(clock, graph, std::chrono::seconds(10), [&](Clock::duration at) {
    return at < stoodAt - Clock::time_point{} || at >= next;
  });
  EXPECT_LE(drift.maxAheadCounted, 0);
  EXPECT_LE(drift.maxAhead, static_cast<double>(stoodMs) * kWaveSampleRate / 1000);
}

INSTANTIATE_TEST_SUITE_P(Stands, GraphClockStand,
                         ::testing::Values(std::pair<int64_t, int>{256, 3}, std::pair<int64_t, int>{256, 11},
                                           std::pair<int64_t, int>{1024, 5},
                                           std::pair<int64_t, int>{1024, 60}));

// The cycle at any quantum, and a change of quantum, as another program
// asking for a lower latency makes one: the clock is never ahead of the ear,
// and trails by less than the cycle playing except for a quarter second after
// each change (while the first reports of the new quantum, 10 ms apart, tell
// the cycle).
struct QuantumCase {
  const char* name;
  int64_t quantum;
  int64_t graphRate;
  std::vector<QuantumChange> changes{};
};

void PrintTo(const QuantumCase& c, std::ostream* os) {
  *os << c.name;
}

class GraphClockQuantum : public ::testing::TestWithParam<QuantumCase> {};

TEST_P(GraphClockQuantum, FollowsTheCycleAndIsNeverAhead) {
  const QuantumCase& c = GetParam();
  GraphClock clock;
  const Graph graph{.quantum = c.quantum, .graphRate = c.graphRate, .changes = c.changes};
  constexpr auto kLearning = milliseconds(250);
  const Drift drift = Play(clock, graph, std::chrono::seconds(12), [&](Clock::duration at) {
    if (at < kLearning) return false;
    return std::none_of(c.changes.begin(), c.changes.end(), [&](const QuantumChange& change) {
      return at >= change.at && at < change.at + kLearning;
    });
  });
  EXPECT_LE(drift.maxAhead, 0);
  EXPECT_LT(drift.maxBehindCycles, 1.0) << drift.maxBehind << " samples";
}

INSTANTIATE_TEST_SUITE_P(
    Quanta, GraphClockQuantum,
    ::testing::Values(
        QuantumCase{"q1024_at_48k", 1024, 48000, {}}, QuantumCase{"q256_at_48k", 256, 48000, {}},
        QuantumCase{"q64_at_44k", 64, 44100, {}}, QuantumCase{"q2048_at_48k", 2048, 48000, {}},
        QuantumCase{"to_256_and_back",
                    1024,
                    48000,
                    {{std::chrono::seconds(3), 256}, {std::chrono::seconds(7), 1024}}},
        QuantumCase{"to_2048_and_down_to_128",
                    1024,
                    48000,
                    {{std::chrono::seconds(3), 2048}, {std::chrono::seconds(7), 128}}},
        QuantumCase{
            "doubling", 256, 44100, {{std::chrono::seconds(4), 512}, {std::chrono::seconds(8), 1024}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GraphClockTest, AStreamThatRanDryIsNotHeardPastWhatItTook) {
  GraphClock clock;
  const auto start = Clock::time_point{} + std::chrono::seconds(1);
  clock.NoteReport(4096, true, start, true);
  clock.NoteStopped(5000);
  EXPECT_EQ(clock.Heard(start + std::chrono::seconds(10)), 5000);
  // A new run: nothing is known of it until its first report.
  clock.Restart();
  EXPECT_EQ(clock.Heard(start + std::chrono::seconds(11)), 0);
}

}  // namespace
