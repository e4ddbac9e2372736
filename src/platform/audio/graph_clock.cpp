// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/graph_clock.h"

#include <algorithm>
#include <limits>

#include "platform/audio/wave_out.h"

int64_t GraphClock::Samples(TimePoint when) {
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch());
  return since.count() * kWaveSampleRate / 1000000;
}

void GraphClock::NoteReport(int64_t readIndex, bool playing, TimePoint arrival, bool prompt) {
  m_readIndex = readIndex;
  const Lead report{arrival, readIndex - Samples(arrival), prompt};
  if (playing) {
    // The first report of a new run starts the lead afresh.
    if (!m_playing) m_leads.clear();
    Learn(report);
  } else if (!m_haveLead) {
    // A stream that stands (waiting, or run dry) has no lead to learn.
    m_leadMax = report.lead;
  }
  m_haveLead = true;
  m_playing = playing;
}

void GraphClock::Learn(const Lead& report) {
  m_leads.push_back(report);
  while (m_leads.front().at < report.at - kLeadWindow) m_leads.pop_front();
  m_leadMax = report.lead;
  int64_t promptMin = std::numeric_limits<int64_t>::max();
  for (const Lead& lead : m_leads) {
    m_leadMax = std::max(m_leadMax, lead.lead);
    if (lead.prompt) promptMin = std::min(promptMin, lead.lead);
  }
  if (promptMin <= m_leadMax) m_quantum = std::clamp(m_leadMax - promptMin, kDefaultQuantum, kMaxQuantum);
}

void GraphClock::NoteStopped(int64_t readIndex) {
  m_readIndex = readIndex;
  m_playing = false;
}

void GraphClock::Restart() {
  m_haveLead = false;
  m_playing = false;
  m_leads.clear();
}

void GraphClock::Reset() {
  Restart();
  m_quantum = kDefaultQuantum;
  m_readIndex = 0;
}

int64_t GraphClock::Heard(TimePoint now) const {
  if (!m_haveLead) return 0;
  const int64_t heard = m_leadMax - 2 * m_quantum + Samples(now);
  // Played to the end, the stream stops at what it took.
  return m_playing ? heard : std::min(heard, m_readIndex);
}
