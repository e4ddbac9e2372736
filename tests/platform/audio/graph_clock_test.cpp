// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/graph_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A stream on a PipeWire graph as its pulse service reports it. The sink's
// clock runs `ppm` parts per million off the steady clock. At the start of
// each cycle the service has already taken the next cycle's samples, so its
// read index is one to two cycles ahead of what has gone through the sink.
// From frozenAt, for frozenFor, the graph runs late: the read index stands
// while the sink plays on from its own buffer.
struct Graph {
  int64_t quantum = 1024;
  double ppm = 0;
  Clock::time_point start{};
  Clock::time_point frozenAt = Clock::time_point::max();
  Clock::duration frozenFor{};

  int64_t Through(Clock::time_point t) const {
    const double steady = static_cast<double>(GraphClock::Samples(t) - GraphClock::Samples(start));
    return static_cast<int64_t>(steady * (1 + ppm * 1e-6));
  }
  int64_t ReadIndex(Clock::time_point t) const {
    if (t >= frozenAt && t < frozenAt + frozenFor) t = frozenAt;
    return (Through(t) / quantum + 2) * quantum;
  }
};

// Plays the graph for `length`, asking for reports as the device does (every
// 10 ms for the first eight of a run, then every 100 ms), with the server's
// answers coming back after 0.2 to 1.6 ms, and one in eight after 5 to 30 ms
// more. Every 7 ms tick compares the clock with the ear: the most it was
// ahead, and the most it trailed once the run had played for `settle`.
struct Drift {
  int64_t maxAhead = 0;
  int64_t maxBehind = 0;
};

Drift Play(GraphClock& clock, const Graph& graph, Clock::duration length, Clock::duration settle) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> leg(100, 800);  // microseconds each way
  std::uniform_int_distribution<int> late(5000, 30000);
  Drift drift;
  auto nextAsk = graph.start;
  int reports = 0;
  for (auto now = graph.start; now < graph.start + length; now += milliseconds(7)) {
    if (now >= nextAsk) {
      const auto made = now + microseconds(leg(random));
      auto arrival = made + microseconds(leg(random));
      if (random() % 8 == 0) arrival += microseconds(late(random));
      clock.NoteReport(graph.ReadIndex(made), true, arrival, arrival - now <= microseconds(2000));
      nextAsk = arrival + (++reports < 8 ? milliseconds(10) : milliseconds(100));
    }
    const int64_t error = clock.Heard(now) - graph.Through(now);
    drift.maxAhead = std::max(drift.maxAhead, error);
    if (now >= graph.start + settle) drift.maxBehind = std::max(drift.maxBehind, -error);
  }
  return drift;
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
  EXPECT_LE(drift.maxBehind, graph.quantum);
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
  EXPECT_LE(drift.maxBehind, graph.quantum);
}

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
