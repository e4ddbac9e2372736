// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t kWaveRate = 44100;

struct RateCase {
  uint32_t from;
  uint32_t to;
  double hertz;
};

class ResampleTest : public ::testing::TestWithParam<RateCase> {};

// A sine sampled at one rate comes out as the same sine sampled at the
// other: same amplitude, same phase, no delay; the ends, where the kernel
// runs out of input, are left aside.
TEST_P(ResampleTest, KeepsASineInPlace) {
  const RateCase c = GetParam();
  std::vector<float> in(c.from / 2);  // half a second
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = static_cast<float>(10000 *
                               std::sin(2 * std::numbers::pi * c.hertz * static_cast<double>(i) / c.from));
  }
  const std::vector<float> out = Resample(in, c.from, c.to);
  ASSERT_EQ(out.size(), ResampledLength(in.size(), c.from, c.to));
  EXPECT_EQ(out.size(), in.size() * c.to / c.from);
  double worst = 0;
  for (size_t n = c.to / 100; n + c.to / 100 < out.size(); ++n) {
    const double expected = 10000 * std::sin(2 * std::numbers::pi * c.hertz * static_cast<double>(n) / c.to);
    worst = std::max(worst, std::abs(out[n] - expected));
  }
  EXPECT_LT(worst, 100) << "within 1% of the amplitude";
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampleTest,
                         ::testing::Values(RateCase{22050, 44100, 1000}, RateCase{22050, 44100, 7000},
                                           RateCase{16000, 44100, 3000}, RateCase{48000, 44100, 5000},
                                           RateCase{44100, 22050, 700}, RateCase{44100, 8000, 600},
                                           RateCase{44100, 48000, 600}));

// A stream fed in blocks of any size gives what the whole of it gives, to
// the sample: an export resamples block by block.
TEST(StreamResampler, BlocksOfAnySizeGiveTheWholeStream) {
  std::vector<float> in(20011);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)) * 9000);
  for (const auto& [from, to] : {std::pair{44100u, 22050u}, {44100u, 48000u}, {44100u, 11025u}}) {
    const std::vector<float> whole = Resample(in, from, to);
    for (size_t block : {1u, 7u, 4096u}) {
      StreamResampler resampler(from, to);
      std::vector<float> out;
      for (size_t at = 0; at < in.size(); at += block) {
        resampler.Push(in.data() + at, std::min(block, in.size() - at), out);
      }
      resampler.Finish(out);
      EXPECT_EQ(out, whole) << from << " to " << to << " in blocks of " << block;
    }
  }
}

// The export's converter from the sounder's 44,100 Hz. A tone up to 0.4 of
// the new rate comes out as the same sine at that rate, to within 80 dB of
// everything else (images, aliases, the filters' ripple, any delay), and at
// its level; a tone above half the new rate is gone to 80 dB.
class RateConverterTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  static std::vector<float> Sine(double hertz, uint32_t rate, size_t count) {
    std::vector<float> sine(count);
    for (size_t i = 0; i < count; ++i) {
      sine[i] = static_cast<float>(kAmplitude *
                                   std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate));
    }
    return sine;
  }
  // Decibels of a against b over the middle of the stream, where the
  // filters have input on both sides.
  static double Decibels(const std::vector<float>& a, const std::vector<float>& b, size_t margin) {
    double power = 0;
    double reference = 0;
    for (size_t n = margin; n + margin < a.size(); ++n) {
      power += static_cast<double>(a[n]) * a[n];
      reference += static_cast<double>(b[n]) * b[n];
    }
    return 10 * std::log10(power / reference);
  }
  static constexpr double kAmplitude = 10000;
};

TEST_P(RateConverterTest, KeepsATonePassingTheBandAndStopsOneAboveIt) {
  const uint32_t rate = GetParam();
  const size_t margin = rate / 50;  // 20 ms
  for (const double fraction : {600.0 / rate, 0.1, 0.25, 0.33, 0.4}) {
    const double hertz = fraction * rate;
    SCOPED_TRACE(hertz);
    const std::vector<float> out = ConvertRate(Sine(hertz, kWaveRate, kWaveRate / 2), kWaveRate, rate);
    const std::vector<float> expected = Sine(hertz, rate, out.size());
    std::vector<float> error(out.size());
    for (size_t n = 0; n < out.size(); ++n) error[n] = out[n] - expected[n];
    EXPECT_NEAR(Decibels(out, expected, margin), 0, 0.1) << "level";
    EXPECT_LT(Decibels(error, expected, margin), -80) << "all but the tone";
  }
  for (const double fraction : {0.6, 0.75, 0.95}) {
    const double hertz = fraction * rate;
    if (hertz >= kWaveRate / 2.0) continue;
    SCOPED_TRACE(hertz);
    const std::vector<float> out = ConvertRate(Sine(hertz, kWaveRate, kWaveRate / 2), kWaveRate, rate);
    // Against a tone of the same level that the new rate can hold.
    EXPECT_LT(Decibels(out, Sine(600, rate, out.size()), margin), -80) << "what folded back";
  }
}

INSTANTIATE_TEST_SUITE_P(ExportRates, RateConverterTest,
                         ::testing::Values(8000u, 11025u, 16000u, 22050u, 24000u, 48000u));

// Whatever the blocks, a stream of s samples becomes ResampledLength(s)
// samples, the same as the whole of it at once; streams shorter than the
// filters' reach included.
TEST(RateConverter, BlocksOfAnySizeGiveTheWholeStreamAtItsLength) {
  for (const uint32_t rate : {8000u, 11025u, 22050u, 48000u}) {
    for (const size_t length : {0u, 1u, 5u, 37u, 20011u}) {
      std::vector<float> in(length);
      for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)) * 9000);
      const std::vector<float> whole = ConvertRate(in, kWaveRate, rate);
      ASSERT_EQ(whole.size(), ResampledLength(length, kWaveRate, rate)) << rate << " Hz, " << length;
      for (const size_t block : {1u, 7u, 4096u}) {
        RateConverter converter(kWaveRate, rate);
        std::vector<float> out;
        for (size_t at = 0; at < in.size(); at += block)
          converter.Push(in.data() + at, std::min(block, in.size() - at), out);
        converter.Finish(out);
        EXPECT_EQ(out, whole) << rate << " Hz, " << length << " samples in blocks of " << block;
      }
    }
  }
}

}  // namespace
