// SPDX-License-Identifier: GPL-3.0-or-later
// How clean a recording's keying is, from its spectrum: the power outside
// the band of 250 Hz either side of the tone against the power inside it
// (the clicks of hard keying spread far out), and the strongest of the
// tone's 2nd to 5th harmonics against the tone itself, in dB. The spectrum
// is Welch's: Hann windows of 8,192 samples, half overlapping, averaged
// over the whole file (any format libsndfile reads, the first channel).
// With a stretch of steady tone (the middle of a long mark) it also gives
// the harmonics there alone, through one Blackman-Harris window: what the
// format does to a pure tone, without the sidebands of the keying.
// Usage: keying_spectrum FILE TONE_HZ [STEADY_FROM_SECONDS STEADY_SECONDS]
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr size_t kWindow = 8192;

void Fft(std::vector<std::complex<double>>& values) {
  const size_t n = values.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
    for (size_t start = 0; start < n; start += length) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = values[start + k];
        const std::complex<double> odd = values[start + k + length / 2] * w;
        values[start + k] = even + odd;
        values[start + k + length / 2] = even - odd;
        w *= step;
      }
    }
  }
}

// The averaged power of each frequency bin, 0 to half the rate.
std::vector<double> WelchSpectrum(const std::vector<double>& samples) {
  std::vector<double> power(kWindow / 2 + 1, 0);
  std::vector<double> hann(kWindow);
  for (size_t i = 0; i < kWindow; ++i)
    hann[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kWindow);
  std::vector<std::complex<double>> frame(kWindow);
  for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow / 2) {
    for (size_t i = 0; i < kWindow; ++i) frame[i] = samples[start + i] * hann[i];
    Fft(frame);
    for (size_t bin = 0; bin < power.size(); ++bin) power[bin] += std::norm(frame[bin]);
  }
  return power;
}

// The power of each bin of one Blackman-Harris window (side lobes at -92
// dB) over samples, zero-padded to a power of two.
std::vector<double> SteadySpectrum(const std::vector<double>& samples) {
  size_t size = 1;
  while (size < samples.size()) size <<= 1;
  std::vector<std::complex<double>> frame(size);
  const double last = static_cast<double>(samples.size() - 1);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double x = 2 * std::numbers::pi * static_cast<double>(i) / last;
    frame[i] = samples[i] *
               (0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x));
  }
  Fft(frame);
  std::vector<double> power(size / 2 + 1);
  for (size_t bin = 0; bin < power.size(); ++bin) power[bin] = std::norm(frame[bin]);
  return power;
}

// The power of a spectrum of binHertz a bin from low to high hertz.
double BandPower(const std::vector<double>& power, double binHertz, double low, double high) {
  double sum = 0;
  for (size_t bin = 0; bin < power.size(); ++bin) {
    const double hertz = static_cast<double>(bin) * binHertz;
    if (hertz >= low && hertz <= high) sum += power[bin];
  }
  return sum;
}

// The strongest of the 2nd to 5th harmonics over the tone, each the power
// within 30 Hz of it, in a spectrum of binHertz a bin.
double HarmonicsRatio(const std::vector<double>& power, double binHertz, double tone, double rate) {
  auto bandPower = [&](double low, double high) { return BandPower(power, binHertz, low, high); };
  double strongest = 0;
  for (int harmonic = 2; harmonic <= 5 && harmonic * tone < rate / 2; ++harmonic)
    strongest = std::max(strongest, bandPower(harmonic * tone - 30, harmonic * tone + 30));
  return strongest / bandPower(tone - 30, tone + 30);
}

double Decibels(double ratio) {
  return ratio > 0 ? 10 * std::log10(ratio) : -300;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: keying_spectrum FILE TONE_HZ [STEADY_FROM_SECONDS STEADY_SECONDS]\n");
    return 2;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "keying_spectrum: cannot read '%s': %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  std::vector<double> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  frames.resize(static_cast<size_t>(sf_readf_double(file, frames.data(), info.frames)) *
                static_cast<size_t>(info.channels));
  sf_close(file);
  std::vector<double> samples;
  for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(info.channels)) samples.push_back(frames[i]);
  const std::vector<double> power = WelchSpectrum(samples);
  const double tone = std::atof(argv[2]);
  const double binHertz = static_cast<double>(info.samplerate) / kWindow;
  auto bandPower = [&](double low, double high) { return BandPower(power, binHertz, low, high); };

  const double inside = bandPower(tone - 250, tone + 250);
  double total = 0;
  for (double bin : power) total += bin;
  const double rate = info.samplerate;
  std::printf("out-of-band %.1f dB, harmonics %.1f dB", Decibels((total - inside) / inside),
              Decibels(HarmonicsRatio(power, binHertz, tone, rate)));
  if (argc == 5) {
    const auto from = static_cast<size_t>(std::atof(argv[3]) * rate);
    const auto length = static_cast<size_t>(std::atof(argv[4]) * rate);
    if (from + length > samples.size() || length < 2) {
      std::fprintf(stderr, "\nkeying_spectrum: the steady stretch passes the end of '%s'\n", argv[1]);
      return 1;
    }
    const std::vector<double> steady(samples.begin() + static_cast<long>(from),
                                     samples.begin() + static_cast<long>(from + length));
    const std::vector<double> spectrum = SteadySpectrum(steady);
    const double steadyBin = rate / static_cast<double>(2 * (spectrum.size() - 1));
    std::printf(", steady harmonics %.1f dB", Decibels(HarmonicsRatio(spectrum, steadyBin, tone, rate)));
  }
  std::printf("\n");
  return 0;
}
