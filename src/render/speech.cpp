// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "platform/audio/wave_out.h"
#include "sound/keying_table.h"

namespace {

// espeak-ng's sample rate once it is started; 0 before, -1 when it could not.
int g_speechRate = 0;
std::vector<float>* g_collected = nullptr;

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

double Blackman(double x) {  // x from -1 to 1
  const double t = std::numbers::pi * (x + 1);
  return 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2 * t);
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
  return ResampledLength(Synthesize(word).size(), static_cast<uint32_t>(g_speechRate), kWaveSampleRate);
}

uint64_t ResampledLength(uint64_t samples, uint32_t fromRate, uint32_t toRate) {
  if (fromRate == toRate || fromRate == 0) return samples;
  const uint32_t divisor = std::gcd(fromRate, toRate);
  return samples * (toRate / divisor) / (fromRate / divisor);
}

// Output sample n lies at input position n * down / up; its fraction is one
// of up phases, so the kernel is worked out once per phase and tap.
std::vector<float> Resample(const std::vector<float>& samples, uint32_t fromRate, uint32_t toRate) {
  if (fromRate == toRate || samples.empty()) return samples;
  const uint32_t divisor = std::gcd(fromRate, toRate);
  const uint64_t up = toRate / divisor, down = fromRate / divisor;
  const double scale = std::min(1.0, static_cast<double>(up) / static_cast<double>(down));
  // Cut off a little below the lower of the two Nyquist frequencies, in
  // cycles per input sample.
  const double cutoff = 0.45 * scale;
  const int reach = static_cast<int>(std::ceil(12 / scale));  // input samples on each side
  const int taps = 2 * reach;
  std::vector<float> kernel(up * static_cast<size_t>(taps));
  for (uint64_t phase = 0; phase < up; ++phase) {
    const double fraction = static_cast<double>(phase) / static_cast<double>(up);
    for (int t = 0; t < taps; ++t) {
      // Tap t is the input sample at floor(position) - reach + 1 + t.
      const double d = fraction + reach - 1 - t;
      const double x = 2 * cutoff * d;
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double window = std::abs(d) >= reach ? 0.0 : Blackman(d / reach);
      kernel[phase * static_cast<size_t>(taps) + static_cast<size_t>(t)] =
          static_cast<float>(2 * cutoff * sinc * window);
    }
  }
  const uint64_t outputs = ResampledLength(samples.size(), fromRate, toRate);
  const auto size = static_cast<int64_t>(samples.size());
  std::vector<float> out(outputs);
  for (uint64_t n = 0; n < outputs; ++n) {
    const auto base = static_cast<int64_t>(n * down / up) - reach + 1;
    const float* taps0 = &kernel[(n * down % up) * static_cast<size_t>(taps)];
    float sum = 0;
    if (base >= 0 && base + taps <= size) {  // all but the ends: no bounds to check
      const float* in = &samples[static_cast<size_t>(base)];
      for (int t = 0; t < taps; ++t) sum += in[t] * taps0[t];
    } else {
      for (int t = 0; t < taps; ++t) {
        const int64_t k = base + t;
        if (k >= 0 && k < size) sum += samples[static_cast<size_t>(k)] * taps0[t];
      }
    }
    out[n] = sum;  // the kernel sums to about 1 over the input samples
  }
  return out;
}
