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
// latency: its read index runs one to two cycles ahead of the ear. The
// clock keeps the lead of the read index over the steady clock of each
// report in the last kLeadWindow of the stream's current run. The largest is
// at most two cycles ahead of what has gone through, so that lead less two
// cycles, moved on with the steady clock, is never ahead of the ear.
//
// A window and not the whole run, because a sound card's clock drifts from
// the steady clock by up to a few milliseconds a minute: a lead learnt ten
// minutes ago would put the clock that far ahead or behind.
//
// The cycle is learnt from how far apart the leads in the window lie,
// counting only reports that came back promptly (a late report's lead is too
// small). A moment in which the graph ran late (its read index behind) makes
// the cycle look longer, and the clock trail, only while that report is in
// the window. The cycle is never taken below kDefaultQuantum, PipeWire's
// usual cycle at 44,100 and 48,000 Hz, which it runs for this stream's
// latency: on a graph made to run shorter cycles the clock trails by up to
// twice the difference, and on one forced to run longer cycles the leads in
// a window may lie a little closer than a whole cycle, so that a letter may
// show a few milliseconds early.
class GraphClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr int64_t kDefaultQuantum = 1024;
  // The longest graph cycle PipeWire runs.
  static constexpr int64_t kMaxQuantum = 8192;
  static constexpr std::chrono::seconds kLeadWindow{2};

  // A timing report: the stream's read index in samples and whether it was
  // playing, when the report arrived, and whether it came back promptly.
  void NoteReport(int64_t readIndex, bool playing, TimePoint arrival, bool prompt);
  // The stream ran dry having taken readIndex samples.
  void NoteStopped(int64_t readIndex);
  // The stream starts a new run (a buffer after it ran dry): the lead of the
  // last run no longer holds.
  void Restart();
  // A new stream: the cycle is learnt again too.
  void Reset();

  // Samples heard at `now`, never ahead of the ear; 0 until this run's
  // first report.
  int64_t Heard(TimePoint now) const;
  int64_t Quantum() const { return m_quantum; }
  // Reports from this run while it played, in the window.
  size_t RunReports() const { return m_leads.size(); }

  // The steady clock in samples, for comparing with a stream's indexes.
  static int64_t Samples(TimePoint when);

 private:
  struct Lead {
    TimePoint at;
    int64_t lead;
    bool prompt;
  };
  void Learn(const Lead& report);

  bool m_haveLead = false;
  bool m_playing = false;
  std::deque<Lead> m_leads;
  int64_t m_leadMax = 0;
  int64_t m_quantum = kDefaultQuantum;
  int64_t m_readIndex = 0;
};
