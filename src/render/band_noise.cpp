// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/band_noise.h"

#include <algorithm>
#include <array>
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
  if (m_nextFiltered == m_filtered.size()) FillBlock();
  return m_filtered[m_nextFiltered++];
}

// The draws of a block first, then the block through the filter: a loop of
// nothing but the sections, with their state in registers, in which the
// processor runs the sections of one sample beside those of the next. The
// arithmetic is a sample's at a time, in the same order: the same noise.
void BandNoise::FillBlock() {
  for (double& value : m_filtered) value = m_inputDeviation * Gaussian();
  if (m_sectionCount == 4) {
    // The usual band, both edges inside the range: unrolled.
    Biquad a = m_sections[0], b = m_sections[1], c = m_sections[2], d = m_sections[3];
    for (double& value : m_filtered) value = d.Run(c.Run(b.Run(a.Run(value))));
    m_sections = {a, b, c, d};
  } else {
    for (double& value : m_filtered) {
      for (size_t s = 0; s < m_sectionCount; ++s) value = m_sections[s].Run(value);
    }
  }
  m_nextFiltered = 0;
}

// splitmix64: small, fast and the same everywhere, unlike the standard
// library's distributions.
uint64_t BandNoise::NextBits() {
  uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

// Marsaglia and Tsang's ziggurat of 128 layers: the normal density cut into
// 127 boxes of equal area and a tail. Almost every draw falls inside a box
// and costs a multiplication, where Box-Muller costs a logarithm, a square
// root and a sine and cosine for two; the few left take the wedge or tail
// test, which keeps the distribution exact.
struct Ziggurat {
  static constexpr int kLayers = 128;
  static constexpr double kTail = 3.442619855899;  // where the tail starts
  static constexpr double kArea = 9.91256303526217e-3;
  static constexpr double kScale = 2147483648.0;  // 2^31, the range of the draws
  std::array<uint32_t, kLayers> limit{};          // |draw| under it: inside a box
  std::array<double, kLayers> width{};            // a draw's value per unit
  std::array<double, kLayers> density{};          // the density at each box's edge

  Ziggurat() {
    double edge = kTail;
    double previous = kTail;
    const double q = kArea / std::exp(-0.5 * edge * edge);
    limit[0] = static_cast<uint32_t>(edge / q * kScale);
    limit[1] = 0;
    width[0] = q / kScale;
    width[kLayers - 1] = edge / kScale;
    density[0] = 1;
    density[kLayers - 1] = std::exp(-0.5 * edge * edge);
    for (int i = kLayers - 2; i >= 1; --i) {
      edge = std::sqrt(-2 * std::log(kArea / edge + std::exp(-0.5 * edge * edge)));
      limit[i + 1] = static_cast<uint32_t>(edge / previous * kScale);
      previous = edge;
      density[i] = std::exp(-0.5 * edge * edge);
      width[i] = edge / kScale;
    }
  }
};

const Ziggurat& ZigguratTables() {
  static const Ziggurat tables;
  return tables;
}

}  // namespace

double BandNoise::Uniform() {
  return (static_cast<double>(NextBits() >> 11) + 0.5) * 0x1.0p-53;  // in (0, 1), never 0
}

double BandNoise::Gaussian() {
  const Ziggurat& z = ZigguratTables();
  for (;;) {
    // The value's 32 bits from the top of the draw, its layer from the
    // bottom, so that the two are independent.
    const uint64_t bits = NextBits();
    const auto draw = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    const auto layer = static_cast<size_t>(bits & (Ziggurat::kLayers - 1));
    const uint32_t magnitude = draw < 0 ? 0u - static_cast<uint32_t>(draw) : static_cast<uint32_t>(draw);
    const double x = draw * z.width[layer];
    if (magnitude < z.limit[layer]) return x;
    if (layer == 0) {
      // The tail beyond kTail, by Marsaglia's exponential method.
      double tail = 0;
      double y = 0;
      do {
        tail = -std::log(Uniform()) / Ziggurat::kTail;
        y = -std::log(Uniform());
      } while (y + y < tail * tail);
      return draw > 0 ? Ziggurat::kTail + tail : -Ziggurat::kTail - tail;
    }
    // The wedge between the box and the curve.
    if (z.density[layer] + Uniform() * (z.density[layer - 1] - z.density[layer]) < std::exp(-0.5 * x * x))
      return x;
  }
}
