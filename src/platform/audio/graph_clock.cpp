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
  if (!prompt) {
    // Its read index may be older than its time: a line below the ear, but
    // nothing to learn the cycle from.
    m_lines.push_back({made, report.lead - 2 * m_cycle});
    return;
  }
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
      m_cycleKnown = false;
      break;
    case Fitting::kFell:
      // The graph stood, or the quantum shrank: the ear may have stood with
      // it, so no line from before holds.
      m_lines.clear();
      StartQuantum(m_cycle, false);
      break;
  }
  m_current.push_back(report);
  ++m_currentCount;
  if (const int64_t learnt = CycleOfReports(); learnt > 0) {
    m_cycle = m_cycleKnown ? std::min(m_cycle, learnt) : learnt;
    m_cycleKnown = true;
    m_quantum = m_cycle;
    m_learnt = true;
  }
}

void GraphClock::StartQuantum(int64_t cycle, bool known) {
  m_current.clear();
  m_currentCount = 0;
  m_cycle = cycle;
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
  // Within one quantum, leads lie less than a cycle apart.
  if (highest - lowest > m_cycle + kLeadTolerance) {
    return report.lead == highest ? Fitting::kRose : Fitting::kFell;
  }
  if (!m_cycleKnown) return Fitting::kFits;
  const int64_t step = report.readIndex - m_current.back().readIndex;
  if (step == 0) return Fitting::kFits;
  return Divides(static_cast<double>(m_cycle), step) ? Fitting::kFits : Fitting::kStepOff;
}

bool GraphClock::Divides(double cycle, int64_t step) {
  if (step <= 0) return step == 0;
  const double cycles = std::round(static_cast<double>(step) / cycle);
  return cycles >= 1 && std::abs(static_cast<double>(step) - cycles * cycle) <= kStepTolerance;
}

int64_t GraphClock::CycleOfReports() const {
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
      return std::min(smallest, static_cast<int64_t>(std::ceil(cycle)));
    }
  }
  return smallest;
}

void GraphClock::Forget(TimePoint now) {
  while (!m_lines.empty() && m_lines.front().at < now - kLeadWindow) m_lines.pop_front();
  while (!m_current.empty() && m_current.front().at < now - kLeadWindow) m_current.pop_front();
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
  m_lines.clear();
  m_current.clear();
  m_currentCount = 0;
}

void GraphClock::Reset() {
  Restart();
  m_quantum = kDefaultQuantum;
  m_cycle = kDefaultQuantum;
  m_cycleKnown = true;
  m_learnt = false;
  m_readIndex = 0;
}

int64_t GraphClock::Heard(TimePoint now) const {
  if (!HaveLine()) return 0;
  int64_t line = CurrentLine();
  for (const Line& earlier : m_lines) line = std::max(line, earlier.line);
  const bool resampled = m_graphRate > 0 && m_graphRate != kWaveSampleRate;
  const int64_t heard = line - (resampled ? kResamplerDelay : 0) + Samples(now);
  // Played to the end, the stream stops at what it took.
  return m_playing ? heard : std::min(heard, m_readIndex);
}
