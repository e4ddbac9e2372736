// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/morse_reference.h"

// Reads Morse back from audio by its envelope, as an ear would: marks are
// where the tone is louder than a quarter of its peak, and each mark and gap
// is measured in units. Good for lossy codecs, which smear edges by a few
// milliseconds but keep the rhythm.
namespace envelope_decoder {

struct Audio {
  int rate = 0;
  std::vector<double> samples;  // -1 to 1
};

// The audio of a file as libsndfile reads it; empty when it cannot.
inline Audio ReadAudio(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  Audio audio;
  if (file == nullptr) return audio;
  audio.rate = info.samplerate;
  audio.samples.resize(static_cast<size_t>(info.frames));
  audio.samples.resize(static_cast<size_t>(sf_read_double(file, audio.samples.data(), info.frames)));
  sf_close(file);
  return audio;
}

// One mark: its first sample and the sample after it, as the envelope
// places them (up to a couple of milliseconds late).
struct Mark {
  size_t start = 0;
  size_t end = 0;
};

inline std::vector<Mark> Marks(const Audio& audio) {
  const size_t window = static_cast<size_t>(audio.rate) / 500;  // 2 ms
  std::vector<double> envelope(audio.samples.size());
  double sum = 0;
  for (size_t i = 0; i < audio.samples.size(); ++i) {
    sum += std::abs(audio.samples[i]);
    if (i >= window) sum -= std::abs(audio.samples[i - window]);
    envelope[i] = sum / static_cast<double>(window);
  }
  const double peak = envelope.empty() ? 0 : *std::max_element(envelope.begin(), envelope.end());
  std::vector<Mark> marks;
  bool on = false;
  for (size_t i = 0; i <= envelope.size(); ++i) {
    const bool now = i < envelope.size() && peak > 0 && envelope[i] > peak / 4;
    // A lossy codec's ringing can cross the threshold again just after a
    // mark ends: an ear hears one mark, and so does this.
    if (now && !on && !marks.empty() && i - marks.back().end < window) {
      on = true;
      continue;
    }
    if (now && !on) marks.push_back({i, i});
    if (!now && on) marks.back().end = i;
    on = now;
  }
  return marks;
}

// A word read back: its first mark's start, its last mark's end and its
// characters ('#' for a pattern that is no character).
struct Word {
  size_t start = 0;
  size_t end = 0;
  std::string text;
};

// Marks longer than dashFrom samples are dashes; a gap of letterFrom samples
// or more ends a character, of wordFrom or more a word.
inline std::vector<Word> Words(const std::vector<Mark>& marks, double dashFrom, double letterFrom,
                               double wordFrom) {
  std::map<std::string, char> letters;
  for (const auto& [ch, pattern] : morse_reference::Patterns()) letters[pattern] = ch;
  std::vector<Word> words;
  std::string pattern;
  auto endLetter = [&] {
    if (pattern.empty()) return;
    auto found = letters.find(pattern);
    words.back().text += found != letters.end() ? found->second : '#';
    pattern.clear();
  };
  for (size_t i = 0; i < marks.size(); ++i) {
    const double gap = i == 0 ? wordFrom : static_cast<double>(marks[i].start - marks[i - 1].end);
    if (gap >= letterFrom) endLetter();
    if (gap >= wordFrom) words.push_back({marks[i].start, marks[i].end, {}});
    pattern += static_cast<double>(marks[i].end - marks[i].start) >= dashFrom ? '-' : '.';
    words.back().end = marks[i].end;
  }
  endLetter();
  return words;
}

// The text of audio keyed at speed: dashes from 2 units, characters parted by
// 2 units of silence or more, words by 5.
inline std::string Decode(const Audio& audio, uint32_t speed) {
  const double unit = static_cast<double>(audio.rate) / speed;
  std::string text;
  for (const Word& word : Words(Marks(audio), 2 * unit, 2 * unit, 5 * unit)) {
    text += (text.empty() ? "" : " ") + word.text;
  }
  return text;
}

// The elements of audio keyed at speed as they sound: '.' and '-' for the
// marks, a space where a character ends (2 units of silence or more) and
// " | " where a word ends (5 or more). Prosigns and punctuation that share a
// pattern read the same.
inline std::string Elements(const Audio& audio, uint32_t speed) {
  const double unit = static_cast<double>(audio.rate) / speed;
  const std::vector<Mark> marks = Marks(audio);
  std::string elements;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (i > 0) {
      const auto gap = static_cast<double>(marks[i].start - marks[i - 1].end);
      elements += gap >= 5 * unit ? " | " : gap >= 2 * unit ? " " : "";
    }
    elements += static_cast<double>(marks[i].end - marks[i].start) >= 2 * unit ? '-' : '.';
  }
  return elements;
}

}  // namespace envelope_decoder
