// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <numeric>

#include "platform/audio/wave_out.h"
#include "render/resampler.h"
#include "sound/keying_table.h"

namespace {

// espeak-ng's sample rate once it is started; 0 before, -1 when it could not.
int g_speechRate = 0;
std::vector<float>* g_collected = nullptr;
// The lengths of the words spoken so far in the voice chosen last. espeak-ng
// carries a little of one utterance into the next, so the same word may
// come out some samples longer or shorter after another: measured once, a
// word keeps its length for every pass over a text (a length, a plan, the
// render).
std::string g_lengthsVoice;
std::map<std::string, uint64_t> g_spokenLengths;

int CollectSamples(short* samples, int count, espeak_EVENT* /*events*/) {
  if (samples != nullptr && g_collected != nullptr)
    g_collected->insert(g_collected->end(), samples, samples + count);
  return 0;  // go on
}

bool StartSpeech() {
  if (g_speechRate == 0) {
    // DONT_EXIT: a missing data folder is an error to report, not an exit.
    g_speechRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (g_speechRate <= 0) {
      g_speechRate = -1;
    } else {
      espeak_SetSynthCallback(&CollectSamples);
    }
  }
  return g_speechRate > 0;
}

// Everything quieter than this at the ends is the silence espeak-ng adds.
constexpr float kSilenceLevel = 64.0f;

void TrimSilence(std::vector<float>& samples) {
  auto loud = [](float sample) { return std::abs(sample) > kSilenceLevel; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  if (first == samples.end()) {
    samples.clear();
    return;
  }
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  samples = std::vector<float>(first, last);
}

void Normalise(std::vector<float>& samples) {
  float peak = 0;
  for (float sample : samples) peak = std::max(peak, std::abs(sample));
  if (peak <= 0) return;
  const float gain = SpeechVoice::kPeak / peak;
  for (float& sample : samples) sample *= gain;
}

}  // namespace

namespace {

constexpr const char* kNoDataText = "espeak-ng cannot find its data (is Debian's espeak-ng-data installed?)";

bool SameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// espeak-ng's list of languages: a priority byte, then the language and its
// NUL, repeated, ended by a zero priority.
std::vector<std::string> LanguagesOf(const char* list) {
  std::vector<std::string> languages;
  for (const char* p = list; p != nullptr && *p != 0; p += std::strlen(p + 1) + 2)
    languages.emplace_back(p + 1);
  return languages;
}

// Identifiers of variants are "!v/NAME".
std::string VariantName(const char* identifier) {
  const std::string_view id(identifier);
  return std::string(id.starts_with("!v/") ? id.substr(3) : id);
}

}  // namespace

SpeechVoice::Result SpeechVoice::List(Catalogue& catalogue, std::string& error) {
  if (!StartSpeech()) {
    error = kNoDataText;
    return Result::kNoData;
  }
  catalogue = {};
  for (const espeak_VOICE* const* voice = espeak_ListVoices(nullptr); *voice != nullptr; ++voice)
    catalogue.voices.push_back({LanguagesOf((*voice)->languages), (*voice)->identifier, (*voice)->name});
  espeak_VOICE variants{};
  variants.languages = "variant";
  for (const espeak_VOICE* const* variant = espeak_ListVoices(&variants); *variant != nullptr; ++variant)
    catalogue.variants.push_back(VariantName((*variant)->identifier));
  std::ranges::sort(catalogue.variants, [](const std::string& a, const std::string& b) {
    return std::ranges::lexicographical_compare(a, b, [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  });
  return Result::kOk;
}

bool SpeechVoice::Names(const Catalogue& catalogue, std::string_view voice) {
  const size_t plus = voice.find('+');
  const std::string_view base = voice.substr(0, plus);
  if (plus != std::string_view::npos &&
      std::ranges::find(catalogue.variants, voice.substr(plus + 1)) == catalogue.variants.end())
    return false;
  return std::ranges::any_of(catalogue.voices, [base](const Voice& known) {
    return known.identifier == base || SameLetters(known.name, base) ||
           std::ranges::any_of(known.languages,
                               [base](const std::string& language) { return SameLetters(language, base); });
  });
}

SpeechVoice::Result SpeechVoice::Open(const std::string& voice, std::string& error) {
  Catalogue catalogue;
  if (List(catalogue, error) != Result::kOk) return Result::kNoData;
  if (!Names(catalogue, voice) || espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
    error = "espeak-ng has no voice '" + voice + "' (sorvane --voices lists them)";
    return Result::kNoVoice;
  }
  if (voice != g_lengthsVoice) g_spokenLengths.clear();
  g_lengthsVoice = voice;
  return Result::kOk;
}

std::string SpeechVoice::SpokenText(std::string_view word) {
  std::string text;
  for (char ch : word) {
    if (ch == '<' || ch == '>') continue;
    if (const std::string_view letters = ProsignLetters(ch); !letters.empty()) {
      text += letters;  // a prosign is spelled out
    } else {
      text += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
  }
  return text;
}

namespace {

// The word as espeak-ng speaks it, at its own rate, without the silence
// around it.
std::vector<float> Synthesize(std::string_view word) {
  const std::string text = SpeechVoice::SpokenText(word);
  std::vector<float> samples;
  if (text.empty() || g_speechRate <= 0) return samples;
  // Read out character by character, the way a spelled answer is given.
  // An export's '&' (AS) is a character to say, not the start of markup.
  std::string escaped;
  for (char ch : text) escaped += ch == '&' ? std::string("&amp;") : std::string(1, ch);
  const std::string markup = "<say-as interpret-as=\"characters\">" + escaped + "</say-as>";
  g_collected = &samples;
  espeak_Synth(markup.c_str(), markup.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML, nullptr,
               nullptr);
  g_collected = nullptr;
  TrimSilence(samples);
  return samples;
}

}  // namespace

std::vector<float> SpeechVoice::Speak(std::string_view word) {
  std::vector<float> samples =
      Resample(Synthesize(word), static_cast<uint32_t>(g_speechRate), kWaveSampleRate);
  Normalise(samples);
  return samples;
}

uint64_t SpeechVoice::SpokenLength(std::string_view word) {
  const std::string text = SpokenText(word);
  if (const auto known = g_spokenLengths.find(text); known != g_spokenLengths.end()) return known->second;
  const uint64_t length =
      ResampledLength(Synthesize(word).size(), static_cast<uint32_t>(g_speechRate), kWaveSampleRate);
  g_spokenLengths.emplace(text, length);
  return length;
}
