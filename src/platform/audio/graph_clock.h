// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

// What a stream on PipeWire's PulseAudio service has played, in samples,
// from the service's timing reports.
//
// The service takes a stream's samples a graph cycle (quantum) at a time,
// one cycle before they go through the sink, and reports neither as
// latency: at any moment its read index is one to two cycles ahead of the
// ear. So each report, its read index less two cycles, moved on with the
// steady clock, is a line the ear never falls below while the stream plays
// on; the clock follows the highest such line among the reports of the
// last kLeadWindow of the stream's current run. A window and not the whole
// run, because a sound card's clock drifts from the steady clock by up to a
// few milliseconds a minute, and because a moment in which the graph stood
// leaves lines that no longer hold.
//
// The cycle is learnt from the reports themselves, at whatever quantum the
// graph runs: the read index moves a whole cycle at a time, so every step
// between two reports is a whole number of cycles; and within one quantum
// the leads of the reports lie less than a cycle apart. The cycle taken is
// the largest quantum the graph may run (a power of two in the graph's
// samples, PipeWire's default) that divides every step, and never more
// than the smallest step: never shorter than the real one, so that the
// clock is never ahead. A report that cannot come from the cycle taken (a
// step no whole number of cycles, or a lead more than a cycle above the
// lowest) means the quantum changed: the cycle is learnt afresh from the
// reports that follow, and until it is, the lines of the reports before
// the change go on holding the clock (the ear went on at the same pace), so
// the clock neither jumps ahead nor falls back.
//
// Each report also bounds the ear from above (its read index is more than a
// cycle ahead), and the clock is held below the newest of those bounds: a
// graph that stood for a moment (its sink playing nothing) moves the ear back
// for good, which the next report shows. Between two reports the clock can
// not know of it, and may run ahead by as long as the graph stood.
//
// All times are on the steady clock; samples are the stream's.
class GraphClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // PipeWire's usual cycle at 44,100 and 48,000 Hz, taken until the reports
  // say otherwise.
  static constexpr int64_t kDefaultQuantum = 1024;
  // The shortest and the longest quantum PipeWire runs, in the graph's
  // samples.
  static constexpr int64_t kMinQuantum = 16;
  static constexpr int64_t kMaxQuantum = 8192;
  static constexpr std::chrono::seconds kLeadWindow{2};
  // How many reports of a cycle are enough to know it, once it changed or
  // a run started.
  static constexpr size_t kLearningReports = 8;

  // The graph's sample rate (the server's default), for the cycles it may
  // run; the stream's rate when not known.
  void SetGraphRate(int64_t rate);
  // A timing report: the stream's read index in samples and whether it was
  // playing, when the server made it, and whether it came back promptly
  // (a late one is taken for a line, not to learn the cycle from).
  void NoteReport(int64_t readIndex, bool playing, TimePoint made, bool prompt);
  // The stream ran dry having taken readIndex samples.
  void NoteStopped(int64_t readIndex);
  // The stream starts a new run (a buffer after it ran dry): the lines of
  // the last run no longer hold. The cycle learnt is kept, to be checked
  // against the new run's reports.
  void Restart();
  // A new stream, whose read index counts from 0. The cycle learnt is the
  // graph's and is kept, as for a new run.
  void Reset();

  // Samples heard at `now`, never ahead of the ear; 0 until this run's
  // first report.
  int64_t Heard(TimePoint now) const;
  // The cycle learnt last, in the stream's samples.
  int64_t Quantum() const { return m_quantum; }
  // The cycle has changed or a run started, and fewer than
  // kLearningReports of it have come: reports should come often.
  bool Learning() const;

  // The steady clock in samples, for comparing with a stream's indexes.
  static int64_t Samples(TimePoint when);

 private:
  struct Report {
    TimePoint at;
    int64_t readIndex;
    int64_t lead;  // readIndex less the steady clock in samples
    bool kept;     // made a line of its own with the cycle then taken
  };
  struct Line {
    TimePoint at;
    int64_t line;  // heard samples less the steady clock in samples
  };
  // How a report fits the reports of the current quantum: it does; its lead
  // lies more than a cycle above them (a longer quantum) or below them (a
  // graph that stood, or a shorter quantum); its step is no whole number of
  // cycles (a shorter quantum).
  enum class Fitting { kFits, kRose, kFell, kStepOff };

  Fitting Fit(const Report& report) const;
  static bool Divides(double cycle, int64_t step);
  // The cycle the current quantum's reports allow; 0 while none of them
  // stepped.
  double CycleOfReports() const;
  void StartQuantum(int64_t cycle, bool known);
  // The quantum shrank: for two cycles of the old one, reports are taken
  // with the old cycle.
  void StartTransition(TimePoint at);
  // The current quantum's reports become lines of their own.
  void KeepCurrentLines();
  bool HaveLine() const;
  void Forget(TimePoint now);
  // The highest line of the current quantum's reports.
  int64_t CurrentLine() const;
  // Where the ear is at most, from the current quantum's reports: each
  // report's read index is more than a cycle ahead of the ear.
  int64_t Ceiling() const;
  int64_t LongestCycle() const;

  bool m_playing = false;
  int64_t m_graphRate = 0;
  // Prompt reports of the current quantum, in the window; how many came in
  // all; the cycle taken for them, and whether it was learnt (or is a
  // guess from before, only used to trail).
  std::deque<Report> m_current;
  size_t m_currentCount = 0;
  int64_t m_cycle = kDefaultQuantum;
  double m_cycleExact = kDefaultQuantum;  // the same, in fractions of a sample
  bool m_cycleKnown = true;
  // Lines from before the quantum changed, in the window.
  std::deque<Line> m_lines;
  int64_t m_transitionCycle = 0;
  TimePoint m_transitionUntil{};
  // The cycle learnt last, and whether one was learnt on this stream.
  int64_t m_quantum = kDefaultQuantum;
  bool m_learnt = false;
  int64_t m_readIndex = 0;
};
