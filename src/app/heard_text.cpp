// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/heard_text.h"

// Calls must come in stream order, since Heard looks only at the front of the queue.
void HeardText::Sent(uint32_t playPosition, uint64_t firstSample, uint64_t endSample) {
  m_waiting.push_back({playPosition, firstSample, endSample > firstSample});
}

uint32_t HeardText::Heard(uint64_t heardSamples) {
  while (!m_waiting.empty()) {
    const SentChar& next = m_waiting.front();
    // With firstSample 100, a sounding character needs 101 samples heard, a silent one 100.
    // NextHeardAt must use the same rule.
    const bool heard = next.sounds ? heardSamples > next.firstSample : heardSamples >= next.firstSample;
    if (!heard) break;
    m_heard = next.playPosition;
    m_waiting.pop_front();
  }
  return m_heard;
}

uint64_t HeardText::NextHeardAt() const {
  if (m_waiting.empty()) return 0;
  return m_waiting.front().firstSample + (m_waiting.front().sounds ? 1 : 0);
}

void HeardText::Reset() {
  m_waiting.clear();
  m_heard = 0;
}
