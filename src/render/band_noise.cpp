// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/band_noise.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "platform/audio/wave_out.h"

namespace {

constexpr double kSampleRate = kWaveSampleRate;
// The Q of the two sections of a fourth-order Butterworth filter.
constexpr double kButterworthQ[] = {0.54119610014619701, 1.3065629648763766};
// Below this a high-pass does nothing useful, above this a low-pass neither.
constexpr double kLowestCorner = 10.0;
constexpr double kHighestCorner = 0.45 * kSampleRate;

}  // namespace

double BandNoise::Biquad::Run(double x) {
  // Transposed direct form II: good numbers for corners far below the rate.
  const double y = b0 * x + z1;
  z1 = b1 * x - a1 * y + z2;
  z2 = b2 * x - a2 * y;
  return y;
}

double BandNoise::Biquad::PowerGain(double omega) const {
  const std::complex<double> z1c = std::polar(1.0, -omega);
  const std::complex<double> z2c = z1c * z1c;
  const std::complex<double> h = (b0 + b1 * z1c + b2 * z2c) / (1.0 + a1 * z1c + a2 * z2c);
  return std::norm(h);
}

BandNoise::BandNoise(uint32_t tone, double ratio, uint64_t seed)
    : m_low(std::max(0.0, tone - kBandwidth / 2)),
      m_high(std::min(kSampleRate / 2, tone + kBandwidth / 2)),
      m_state(seed) {
  const double omegaScale = 2 * std::numbers::pi / kSampleRate;
  for (const double q : kButterworthQ) {
    if (m_low >= kLowestCorner) {  // high-pass
      const double w = m_low * omegaScale, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
      m_sections[m_sectionCount++] = {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0,
                                      (1 - alpha) / a0};
    }
    if (m_high <= kHighestCorner) {  // low-pass
      const double w = m_high * omegaScale, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
      m_sections[m_sectionCount++] = {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0,
                                      (1 - alpha) / a0};
    }
  }
  Calibrate(ratio);
}

// White noise of unit variance comes out of the filter with the power
// (1 / pi) times the integral of |H|^2 over the frequencies; the part of it
// inside the band is what the ratio sets.
void BandNoise::Calibrate(double ratio) {
  constexpr int kSteps = 1 << 15;
  double inBand = 0, total = 0;
  for (int i = 0; i < kSteps; ++i) {
    const double omega = std::numbers::pi * (i + 0.5) / kSteps;
    double gain = 1;
    for (size_t s = 0; s < m_sectionCount; ++s) gain *= m_sections[s].PowerGain(omega);
    const double hertz = omega / (2 * std::numbers::pi) * kSampleRate;
    total += gain;
    if (hertz >= m_low && hertz < m_high) inBand += gain;
  }
  inBand /= kSteps;
  total /= kSteps;
  const double tonePower = kToneAmplitude * kToneAmplitude / 2;
  const double noisePower = tonePower / std::pow(10.0, ratio / 10);
  m_inputDeviation = std::sqrt(noisePower / inBand);
  m_outputDeviation = m_inputDeviation * std::sqrt(total);
}

double BandNoise::Next() {
  double x = m_inputDeviation * Gaussian();
  for (size_t s = 0; s < m_sectionCount; ++s) x = m_sections[s].Run(x);
  return x;
}

// splitmix64: small, fast and the same everywhere, unlike the standard
// library's distributions.
uint64_t BandNoise::NextBits() {
  uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Box-Muller: two uniform numbers give two independent normal ones.
double BandNoise::Gaussian() {
  if (m_hasSpare) {
    m_hasSpare = false;
    return m_spare;
  }
  const double u1 = (static_cast<double>(NextBits() >> 11) + 0.5) * 0x1.0p-53;  // never 0
  const double u2 = static_cast<double>(NextBits() >> 11) * 0x1.0p-53;
  const double radius = std::sqrt(-2 * std::log(u1));
  m_spare = radius * std::sin(2 * std::numbers::pi * u2);
  m_hasSpare = true;
  return radius * std::cos(2 * std::numbers::pi * u2);
}
