// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>

// Which of the characters sent to the sounder have been heard. The sounder's
// device plays one stream of samples; each character sent takes its span of
// it, and counts as heard once its first sample has sounded (a character
// without samples, such as a gap switch, once everything before it has).
// Used only on the user-interface thread.
class HeardText {
 public:
  // The characters up to playPosition have been sent; the last of them takes
  // the samples [firstSample, endSample) of the stream.
  void Sent(uint32_t playPosition, uint64_t firstSample, uint64_t endSample);
  // How many characters of the text have been heard once heardSamples of the
  // stream have sounded. Never goes back until Reset.
  uint32_t Heard(uint64_t heardSamples);
  // A new text: nothing of it has been heard.
  void Reset();
  // How many samples must have sounded for the next character to count as
  // heard; 0 when no character is waiting.
  uint64_t NextHeardAt() const;

 private:
  struct SentChar {
    uint32_t playPosition;
    uint64_t firstSample;
    bool sounds;
  };
  std::deque<SentChar> m_waiting;
  uint32_t m_heard = 0;
};
