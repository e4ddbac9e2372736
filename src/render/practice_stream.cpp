// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/practice_stream.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/audio/wave_out.h"
#include "platform/files/audio_file.h"
#include "render/speech.h"
#include "sound/keying_table.h"

namespace {

bool IsWordGap(char ch) {
  return ch == ' ' || ch == '\r';
}

// Clamped to 16 bits and rounded half away from zero, inline: the
// library's lround costs more than the rest of the stream.
int16_t Quantised(double value) {
  value = std::clamp(value, -32768.0, 32767.0);
  return static_cast<int16_t>(value + (value < 0 ? -0.5 : 0.5));
}

#if defined(__SSE2__)
// Four samples as Quantised gives them, to the bit: the same double
// arithmetic, with the half's sign taken from the value's (a -0 becomes 0
// either way).
__m128i QuantisedFour(__m128 samples, __m128d gain) {
  const __m128d low = _mm_set1_pd(-32768.0);
  const __m128d high = _mm_set1_pd(32767.0);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d pair[2] = {_mm_cvtps_pd(samples), _mm_cvtps_pd(_mm_movehl_ps(samples, samples))};
  for (__m128d& value : pair) {
    value = _mm_min_pd(_mm_max_pd(_mm_mul_pd(value, gain), low), high);
    value = _mm_add_pd(value, _mm_or_pd(half, _mm_and_pd(value, sign)));
  }
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(pair[0]), _mm_cvttpd_epi32(pair[1]));
}
#endif

// The stream without noise, which at the sounder's rate is the export's
// busiest loop: eight samples at a time in vector instructions where the
// processor has them.
void QuantiseAll(const float* samples, size_t count, double gain, int16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128d gains = _mm_set1_pd(gain);
  for (; i + 8 <= count; i += 8) {
    const __m128i low = QuantisedFour(_mm_loadu_ps(samples + i), gains);
    const __m128i high = QuantisedFour(_mm_loadu_ps(samples + i + 4), gains);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
  }
#endif
  for (; i < count; ++i) out[i] = Quantised(samples[i] * gain);
}

}  // namespace

double NoisePeak(const PracticeSound& sound, uint32_t tone) {
  constexpr double kPeakDeviations = 7;
  if (!sound.noiseRatio) return 0;
  return kPeakDeviations * BandNoise(tone, *sound.noiseRatio, sound.noiseSeed).Deviation();
}

uint64_t ChapterPlan::TotalSamples() const {
  return std::accumulate(chapterSamples.begin(), chapterSamples.end(), uint64_t{0});
}

PracticeStream::PracticeStream(const PracticeSound& sound) : m_sound(sound), m_edges(0) {}

PracticeStream::PracticeStream(const PracticeSound& sound, uint32_t tone, const ChapterPlan& plan,
                               ChapterOutput& output)
    : m_sound(sound), m_plan(plan), m_output(&output), m_edges(sound.edgeMilliseconds) {
  if (sound.cleanTone) m_cleanTone.emplace(tone, sound.chirpHertz);
  if (sound.cleanTone && sound.fistPercent > 0) m_fist.emplace(sound.fistPercent, sound.noiseSeed);
  if (sound.band.Any()) {
    m_band = std::make_unique<BandConditions>(sound.band, tone, BandNoise::kToneAmplitude, sound.noiseSeed);
  }
  if (sound.noiseRatio) m_noise = std::make_unique<BandNoise>(tone, *sound.noiseRatio, sound.noiseSeed);
  if (m_noise || m_band) {
    // The mix is turned down as far as it takes for the signal's peak, the
    // other stations' and crashes' most and the noise's actual peak together
    // to fit the 16-bit range, so that nothing clips; the ratios stay.
    const double signalPeak = sound.speak ? SpeechVoice::kPeak : BandNoise::kToneAmplitude;
    const double bandPeak = m_band ? m_band->Peak() : 0;
    m_gain = std::min(1.0, 32767.0 / (signalPeak + bandPeak + (m_noise ? sound.noisePeak : 0)));
  }
}

PracticeStream::~PracticeStream() = default;

bool PracticeStream::Begin(char ch, uint32_t unitSamples) {
  if (!m_chapterStarted && !StartChapter()) return false;
  if (IsWordGap(ch)) {
    if (!m_word.empty()) {
      if (!EndWord()) return false;
      if (CutHere() && !Cut()) return false;
    }
  } else {
    if (m_word.empty() && m_sound.speak && m_sound.speakBefore) {
      // The answer to the word about to be keyed, read ahead in the text.
      const size_t start = std::min<size_t>(m_characters, m_sound.text.size());
      const size_t end = m_sound.text.find_first_of(" \r", start);
      if (!Speak(m_sound.text.substr(start, end == std::string::npos ? std::string::npos : end - start))) {
        return false;
      }
    }
    m_word += ch;
  }
  m_chapterText += ch;
  m_pattern = MorsePattern(ch);
  m_unit = unitSamples;
  ++m_characters;
  return true;
}

bool PracticeStream::EndWord() {
  ++m_wordsInChapter;
  const std::string word = std::move(m_word);
  m_word.clear();
  if (!m_sound.speak || m_sound.speakBefore) return true;
  return Speak(word);
}

bool PracticeStream::Speak(const std::string& word) {
  if (SpeechVoice::SpokenText(word).empty()) return true;
  const auto pause = static_cast<uint64_t>(std::llround(m_sound.speakPauseSeconds * kWaveSampleRate));
  const bool before = m_sound.speakBefore;
  if (Measuring()) {
    const uint64_t length = SpeechVoice::SpokenLength(word);
    m_plan.speechSamples.push_back(length);
    m_chapterSamples += pause + length;
    return true;
  }
  std::vector<float> speech = SpeechVoice::Speak(word);
  const uint64_t start = m_chapterSamples + (before ? 0 : pause);
  // The plan counted this answer's length; the voice gives the same samples
  // for the same word, but the files' lengths must hold whatever happens.
  const uint64_t planned = m_spoken < m_plan.speechSamples.size() ? m_plan.speechSamples[m_spoken] : 0;
  ++m_spoken;
  speech.resize(planned, 0.0f);
  if (Cues() != nullptr) m_cues.AddCue({start, start + planned, word + " (spoken)"});
  if (before) return Emit(speech) && EmitSilence(pause);
  return EmitSilence(pause) && Emit(speech);
}

bool PracticeStream::CutHere() const {
  if (Measuring()) {
    const uint64_t limit = uint64_t{m_sound.chapterMinutes} * 60 * kWaveSampleRate;
    return limit > 0 && m_chapterSamples >= limit;
  }
  return m_chapter < m_plan.cuts.size() && m_plan.cuts[m_chapter] == m_characters;
}

bool PracticeStream::Cut() {
  if (Measuring()) {
    m_plan.cuts.push_back(m_characters);
    m_plan.chapterSamples.push_back(m_chapterSamples);
  } else {
    if (!m_writer->Finish()) {
      m_error = m_output->WriteError(m_chapter);
      return false;
    }
    if (!CloseChapter()) return false;
    ++m_chapter;
  }
  m_chapterSamples = 0;
  m_wordsInChapter = 0;
  return StartChapter();
}

bool PracticeStream::StartChapter() {
  m_chapterStarted = true;
  if (Measuring()) {
    m_chapterSamples += m_sound.leadInSamples;
    return true;
  }
  return OpenChapter() && EmitSilence(m_sound.leadInSamples);
}

bool PracticeStream::OpenChapter() {
  const uint64_t samples = m_chapter < m_plan.chapterSamples.size() ? m_plan.chapterSamples[m_chapter] : 0;
  m_writer = m_output->Open(m_chapter, samples, m_error);
  return m_writer != nullptr;
}

bool PracticeStream::Append(const uint8_t* samples, size_t count) {
  if (Measuring()) {
    m_chapterSamples += count;
    return true;
  }
  m_block.resize(count);
  if (m_band && m_cleanTone) m_cleanTone->SetOffset(m_band->Drift(m_streamSamples));
  // The classic 8-bit stream keeps the sounder's samples: its marks are
  // laid out only for a tone from the sine or for soft edges.
  std::vector<MarkSpan> marks;
  if (m_cleanTone || m_edges.EdgeSamples() > 0) marks = LayMarks(m_pattern, m_unit, count);
  const bool laidOut = !marks.empty() || m_pattern.empty();
  if (m_fist) m_fist->Key(marks, count);
  if (!m_cleanTone || !laidOut || !m_cleanTone->Render(marks, m_block.data(), count)) {
    std::transform(samples, samples + count, m_block.begin(),
                   [](uint8_t sample) { return static_cast<float>((sample - 128) * 256); });
  }
  m_edges.Shape(m_block.data(), count, marks);
  if (m_band) {
    // A fade takes seconds: its gain is worked out every 32 samples.
    float gain = 1;
    for (size_t i = 0; i < count; ++i) {
      if (i % 32 == 0) gain = static_cast<float>(m_band->Fade(m_streamSamples + i));
      m_block[i] *= gain;
    }
  }
  return Emit(m_block);
}

bool PracticeStream::EmitSilence(uint64_t count) {
  constexpr uint64_t kBlock = 1 << 16;
  std::vector<float> silence;
  while (count > 0) {
    silence.assign(std::min(count, kBlock), 0.0f);
    count -= silence.size();
    if (!Emit(silence)) return false;
  }
  return true;
}

bool PracticeStream::Emit(std::vector<float>& samples) {
  m_quantised.resize(samples.size());
  if (!m_band && !m_noise) {
    QuantiseAll(samples.data(), samples.size(), m_gain, m_quantised.data());
  } else {
    for (size_t i = 0; i < samples.size(); ++i) {
      double value = samples[i];
      if (m_band) value += m_band->Next();
      if (m_noise) value += m_noise->Next();
      m_quantised[i] = Quantised(value * m_gain);
    }
  }
  m_chapterSamples += samples.size();
  m_streamSamples += samples.size();
  if (m_writer->AppendWide(m_quantised.data(), m_quantised.size())) return true;
  m_error = m_output->WriteError(m_chapter);
  return false;
}

bool PracticeStream::Finish() {
  if (!m_chapterStarted && !StartChapter()) return false;  // an empty text still makes its file
  if (!m_word.empty() && !EndWord()) return false;
  if (Measuring()) {
    CloseLastChapterOfPlan();
    return true;
  }
  if (!m_writer->Finish()) {
    m_error = m_output->WriteError(m_chapter);
    return false;
  }
  return CloseChapter();
}

bool PracticeStream::CloseChapter() {
  m_writer = nullptr;
  const bool closed = m_output->Close(m_chapter, m_cues.Cues(), m_chapterText, m_error);
  m_cues = KeyCueCollector();
  m_chapterText.clear();
  return closed;
}

void PracticeStream::CloseLastChapterOfPlan() {
  if (m_wordsInChapter == 0 && !m_plan.cuts.empty()) {
    // Only word gaps after the last cut: they end the chapter before, which
    // has its lead-in already.
    m_chapterSamples += m_plan.chapterSamples.back() - m_sound.leadInSamples;
    m_plan.chapterSamples.pop_back();
    m_plan.cuts.pop_back();
  }
  m_plan.chapterSamples.push_back(m_chapterSamples);
}
