// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Band-limited noise for copying practice under band conditions: white
// Gaussian noise through a band-pass 500 Hz wide centred on the tone (a
// fourth-order Butterworth high-pass at tone - 250 Hz and a fourth-order
// Butterworth low-pass at tone + 250 Hz, 24 dB per octave on each side),
// scaled so that the power of the tone while it sounds, over the power of
// the noise between tone - 250 and tone + 250 Hz, is the asked ratio. The
// samples are in the export's wide units, where the tone's amplitude is
// kToneAmplitude. The same seed gives the same noise.
class BandNoise {
 public:
  static constexpr double kBandwidth = 500.0;  // hertz
  static constexpr double kLowestRatio = -10.0;
  static constexpr double kHighestRatio = 30.0;
  // The sounder's amplitude of 63 steps in 16-bit units.
  static constexpr double kToneAmplitude = 63.0 * 256.0;
  static constexpr uint64_t kDefaultSeed = 0x5EED'C0DE'2026'0018ull;

  // Noise around tone hertz at ratio decibels below the tone (a negative
  // ratio: above it).
  BandNoise(uint32_t tone, double ratio, uint64_t seed = kDefaultSeed);

  // The next sample of noise.
  double Next();

  // The standard deviation of the noise's samples (all of it, the skirts
  // outside the band too): what the mix leaves room for.
  double Deviation() const { return m_outputDeviation; }

  // The band the ratio is measured in, in hertz.
  double LowEdge() const { return m_low; }
  double HighEdge() const { return m_high; }

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    // Transposed direct form II: good numbers for corners far below the
    // rate. Inline, so that the sections of one sample and the next overlap.
    double Run(double x) {
      const double y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      return y;
    }
    double PowerGain(double omega) const;  // |H|^2 at omega radians per sample
  };

  void FillBlock();
  double Gaussian();
  double Uniform();
  uint64_t NextBits();
  void Calibrate(double ratio);

  double m_low;
  double m_high;
  std::array<Biquad, 4> m_sections{};
  size_t m_sectionCount = 0;
  uint64_t m_state;
  std::array<double, 256> m_filtered{};  // the block Next hands out
  size_t m_nextFiltered = 256;
  double m_inputDeviation = 0;
  double m_outputDeviation = 0;
};
