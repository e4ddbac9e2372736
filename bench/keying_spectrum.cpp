// SPDX-License-Identifier: GPL-3.0-or-later
// How clean a recording's keying is, from its spectrum: the power outside
// the band of 250 Hz either side of the tone against the power inside it
// (the clicks of hard keying spread far out), and the strongest of the
// tone's 2nd to 5th harmonics against the tone itself, in dB. The spectrum
// is Welch's: Hann windows of 8,192 samples, half overlapping, averaged
// over the whole file (any format libsndfile reads, the first channel).
// Usage: keying_spectrum FILE TONE_HZ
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

double Decibels(double ratio) {
  return ratio > 0 ? 10 * std::log10(ratio) : -300;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: keying_spectrum FILE TONE_HZ\n");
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
  auto bandPower = [&](double low, double high) {
    double sum = 0;
    for (size_t bin = 0; bin < power.size(); ++bin) {
      const double hertz = static_cast<double>(bin) * binHertz;
      if (hertz >= low && hertz <= high) sum += power[bin];
    }
    return sum;
  };
  const double inside = bandPower(tone - 250, tone + 250);
  double total = 0;
  for (double bin : power) total += bin;
  const double fundamental = bandPower(tone - 30, tone + 30);
  double strongestHarmonic = 0;
  for (int harmonic = 2; harmonic <= 5 && harmonic * tone < info.samplerate / 2.0; ++harmonic)
    strongestHarmonic = std::max(strongestHarmonic, bandPower(harmonic * tone - 30, harmonic * tone + 30));
  std::printf("out-of-band %.1f dB, harmonics %.1f dB\n", Decibels((total - inside) / inside),
              Decibels(strongestHarmonic / fundamental));
  return 0;
}
