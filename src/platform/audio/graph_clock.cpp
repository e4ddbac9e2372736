// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/graph_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/audio/wave_out.h"

namespace {

// The service hands a cycle's samples over in whole samples of the stream:
// resampled from the graph's rate, the steps of n cycles lie within this
// many samples of n times the cycle.
constexpr int64_t kStepTolerance = 3;
// The service updates its read index from its main loop, a little after
// the graph's cycle: a report's lead may be this much low.
constexpr int64_t kLeadTolerance = 64;
// A lead this much below all others of its quantum is taken for the graph
// having stood.
constexpr int64_t kStandTolerance = 16;
constexpr int64_t kNoLine = std::numeric_limits<int64_t>::min();
// A graph at another rate than the stream's resamples it on the way to the
// sink, and the resampler holds back a little of what it took (about half
// its filter, under a millisecond at PipeWire's default quality): the clock
// keeps this much further back then.
constexpr int64_t kResamplerDelay = 64;

}  // namespace

int64_t GraphClock::Samples(TimePoint when) {
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch());
  return since.count() * kWaveSampleRate / 1000000;
}

void GraphClock::SetGraphRate(int64_t rate) {
  m_graphRate = rate;
}

int64_t GraphClock::LongestCycle() const {
  const int64_t rate = m_graphRate > 0 ? m_graphRate : kWaveSampleRate;
  return (kMaxQuantum * kWaveSampleRate + rate - 1) / rate;
}

bool GraphClock::Learning() const {
  return m_playing && (m_currentCount < kLearningReports || !m_cycleKnown);
}

void GraphClock::NoteReport(int64_t readIndex, bool playing, TimePoint made, bool prompt) {
  m_readIndex = readIndex;
  const Report report{made, readIndex, readIndex - Samples(made), false};
  if (!playing) {
    // A stream that stands (waiting, or run dry) has no line to learn; the
    // first report of one says where it stands.
    if (!HaveLine()) m_lines.push_back({made, report.lead - 2 * m_quantum});
    m_playing = false;
    return;
  }
  if (!m_playing) {
    // The first report of a new run: the last run's lines no longer hold.
    // The cycle learnt is taken until a report says otherwise; on a new
    // stream, the longest the graph may run until one is learnt.
    m_lines.clear();
    if (m_learnt) {
      StartQuantum(m_quantum, true);
    } else {
      StartQuantum(LongestCycle(), false);
    }
  }
  m_playing = true;
  Forget(made);
  // A late report may have waited at the server after its read index was
  // taken, and a change of quantum cannot be told from it: it is not used.
  if (!prompt) return;
  switch (Fit(report)) {
    case Fitting::kFits:
      break;
    case Fitting::kRose:
      // A longer quantum: the ear went on as before, so the lines so far
      // hold; the new cycle is not known until its reports step.
      KeepCurrentLines();
      StartQuantum(LongestCycle(), false);
      break;
    case Fitting::kStepOff:
      // The cycle is shorter than the one taken: the quantum shrank, or its
      // first steps were a whole number of a longer one. Either way the
      // lines so far hold, taken with the longer cycle; their steps still
      // tell the cycle, which is learnt again from all of them.
      KeepCurrentLines();
      StartTransition(made);
      m_cycleKnown = false;
      break;
    case Fitting::kFell:
      // The graph stood, or the quantum shrank: the ear may have stood with
      // it, so no line from before holds.
      m_lines.clear();
      StartTransition(made);
      StartQuantum(m_cycle, false);
      break;
  }
  // A lead below all of this quantum's, by more than the service's lag:
  // the graph may have stood a moment, moving the ear back. Reports come
  // often again until their phases have spread over the cycle, so that the
  // ceiling below comes down to the ear soon.
  const bool lower = std::none_of(m_current.begin(), m_current.end(), [&](const Report& earlier) {
    return earlier.kept || earlier.lead <= report.lead + kStandTolerance;
  });
  if (lower && !m_current.empty()) m_currentCount = 0;
  m_current.push_back(report);
  if (made < m_transitionUntil) {
    // While the graph plays the last cycle of the longer quantum, the read
    // index is up to that cycle and a shorter one ahead of the ear.
    m_lines.push_back({made, report.lead - 2 * m_transitionCycle});
    m_current.back().kept = true;
  }
  ++m_currentCount;
  if (const double learnt = CycleOfReports(); learnt > 0) {
    if (!m_cycleKnown || learnt < m_cycleExact) m_cycleExact = learnt;
    m_cycle = static_cast<int64_t>(std::ceil(m_cycleExact));
    m_cycleKnown = true;
    m_quantum = m_cycle;
    m_learnt = true;
  }
}

void GraphClock::StartTransition(TimePoint at) {
  m_transitionCycle = m_cycle;
  m_transitionUntil = at + std::chrono::microseconds(2 * m_cycle * 1000000 / kWaveSampleRate);
}

void GraphClock::StartQuantum(int64_t cycle, bool known) {
  m_current.clear();
  m_currentCount = 0;
  m_cycle = cycle;
  m_cycleExact = static_cast<double>(cycle);
  m_cycleKnown = known;
}

void GraphClock::KeepCurrentLines() {
  for (Report& report : m_current) {
    if (report.kept) continue;
    m_lines.push_back({report.at, report.lead - 2 * m_cycle});
    report.kept = true;
  }
}

bool GraphClock::HaveLine() const {
  return !m_lines.empty() || !m_current.empty();
}

GraphClock::Fitting GraphClock::Fit(const Report& report) const {
  if (m_current.empty()) return Fitting::kFits;
  int64_t lowest = report.lead;
  int64_t highest = report.lead;
  for (const Report& earlier : m_current) {
    if (earlier.kept) continue;
    lowest = std::min(lowest, earlier.lead);
    highest = std::max(highest, earlier.lead);
  }
  // Within one quantum, leads lie less than a cycle apart. The service's lag
  // may only make a lead low, never high.
  const double cycle = m_cycleExact + kStepTolerance;
  if (report.lead == highest && static_cast<double>(highest - lowest) > cycle) return Fitting::kRose;
  if (static_cast<double>(highest - lowest) > cycle + kLeadTolerance) return Fitting::kFell;
  if (!m_cycleKnown) return Fitting::kFits;
  const int64_t step = report.readIndex - m_current.back().readIndex;
  if (step == 0) return Fitting::kFits;
  return Divides(m_cycleExact, step) ? Fitting::kFits : Fitting::kStepOff;
}

bool GraphClock::Divides(double cycle, int64_t step) {
  if (step <= 0) return step == 0;
  const double cycles = std::round(static_cast<double>(step) / cycle);
  return cycles >= 1 && std::abs(static_cast<double>(step) - cycles * cycle) <= kStepTolerance;
}

double GraphClock::CycleOfReports() const {
  std::vector<int64_t> steps;
  for (size_t i = 1; i < m_current.size(); ++i) {
    const int64_t step = m_current[i].readIndex - m_current[i - 1].readIndex;
    if (step > 0) steps.push_back(step);
  }
  if (steps.empty()) return 0;
  const int64_t smallest = *std::min_element(steps.begin(), steps.end());
  // The longest quantum the graph may run that every step is a whole number
  // of; the smallest step is a whole number of cycles too.
  const double rate = static_cast<double>(m_graphRate > 0 ? m_graphRate : kWaveSampleRate);
  for (int64_t quantum = kMaxQuantum; quantum >= kMinQuantum; quantum /= 2) {
    const double cycle = static_cast<double>(quantum) * kWaveSampleRate / rate;
    if (cycle > static_cast<double>(smallest + kStepTolerance)) continue;
    if (std::all_of(steps.begin(), steps.end(), [&](int64_t step) { return Divides(cycle, step); })) {
      return std::min(static_cast<double>(smallest), cycle);
    }
  }
  return static_cast<double>(smallest);
}

void GraphClock::Forget(TimePoint now) {
  while (!m_lines.empty() && m_lines.front().at < now - kLeadWindow) m_lines.pop_front();
  while (!m_current.empty() && m_current.front().at < now - kLeadWindow) m_current.pop_front();
}

int64_t GraphClock::Ceiling() const {
  // Within one quantum the leads lie less than a cycle apart: how far apart
  // they lie is never more than the cycle.
  int64_t lowest = std::numeric_limits<int64_t>::max();
  int64_t highest = kNoLine;
  for (const Report& report : m_current) {
    if (report.kept) continue;
    lowest = std::min(lowest, report.lead);
    highest = std::max(highest, report.lead);
  }
  // With the cycle known, a lead lies more than the cycle above the ear.
  const int64_t spread = m_cycleKnown ? m_cycle : highest >= lowest ? highest - lowest : 0;
  int64_t ceiling = std::numeric_limits<int64_t>::max();
  for (const Report& report : m_current) ceiling = std::min(ceiling, report.lead - spread);
  return ceiling;
}

int64_t GraphClock::CurrentLine() const {
  int64_t line = kNoLine;
  for (const Report& report : m_current) {
    if (!report.kept) line = std::max(line, report.lead - 2 * m_cycle);
  }
  return line;
}

void GraphClock::NoteStopped(int64_t readIndex) {
  m_readIndex = readIndex;
  m_playing = false;
}

void GraphClock::Restart() {
  m_playing = false;
  m_transitionUntil = {};
  m_lines.clear();
  m_current.clear();
  m_currentCount = 0;
}

void GraphClock::Reset() {
  Restart();
  m_readIndex = 0;
}

int64_t GraphClock::Heard(TimePoint now) const {
  if (!HaveLine()) return 0;
  int64_t line = CurrentLine();
  for (const Line& earlier : m_lines) line = std::max(line, earlier.line);
  // A graph that stood for less than a cycle's worth of leads, which no
  // report showed as such, leaves lines above the ear: the newest reports
  // hold the clock below them.
  line = std::min(line, Ceiling());
  const bool resampled = m_graphRate > 0 && m_graphRate != kWaveSampleRate;
  const int64_t heard = line - (resampled ? kResamplerDelay : 0) + Samples(now);
  // Played to the end, the stream stops at what it took.
  return m_playing ? heard : std::min(heard, m_readIndex);
}
