// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/audio/wave_out.h"

namespace {

double Blackman(double x) {  // x from -1 to 1
  const double t = std::numbers::pi * (x + 1);
  return 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2 * t);
}

}  // namespace

StreamResampler::StreamResampler(uint32_t fromRate, uint32_t toRate) {
  if (fromRate == 0 || toRate == 0) fromRate = toRate = 1;
  const uint32_t divisor = std::gcd(fromRate, toRate);
  m_up = toRate / divisor;
  m_down = fromRate / divisor;
  const double scale = std::min(1.0, static_cast<double>(m_up) / static_cast<double>(m_down));
  // In cycles per input sample.
  const double cutoff = 0.45 * scale;
  m_reach = static_cast<int>(std::ceil(12 / scale));
  m_taps = 2 * m_reach;
  m_kernel.resize(m_up * static_cast<size_t>(m_taps));
  for (uint64_t phase = 0; phase < m_up; ++phase) {
    const double fraction = static_cast<double>(phase) / static_cast<double>(m_up);
    for (int t = 0; t < m_taps; ++t) {
      // Tap t is the input sample at floor(position) - reach + 1 + t.
      const double d = fraction + m_reach - 1 - t;
      const double x = 2 * cutoff * d;
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double window = std::abs(d) >= m_reach ? 0.0 : Blackman(d / m_reach);
      m_kernel[phase * static_cast<size_t>(m_taps) + static_cast<size_t>(t)] =
          static_cast<float>(2 * cutoff * sinc * window);
    }
  }
  // Silence before the first sample, so that the first outputs' taps exist.
  m_input.assign(static_cast<size_t>(m_reach), 0.0f);
  m_inputStart = -m_reach;
}

bool StreamResampler::Ready(uint64_t n) const {
  const auto last = static_cast<int64_t>(n * m_down / m_up) + m_reach;
  return last < static_cast<int64_t>(m_received);
}

float StreamResampler::Output(uint64_t n) const {
  const int64_t base = static_cast<int64_t>(n * m_down / m_up) - m_reach + 1;
  const float* taps = &m_kernel[(n * m_down % m_up) * static_cast<size_t>(m_taps)];
  const auto first = static_cast<size_t>(base - m_inputStart);
  const size_t available =
      m_input.size() > first ? std::min(m_input.size() - first, static_cast<size_t>(m_taps)) : 0;
  const float* in = m_input.data() + first;
  float sum = 0;
  for (size_t t = 0; t < available; ++t) sum += in[t] * taps[t];
  return sum;  // the kernel sums to about 1 over the input samples
}

void StreamResampler::DropUsedInput() {
  const int64_t next = static_cast<int64_t>(m_produced * m_down / m_up) - m_reach + 1;
  const int64_t unused = next - m_inputStart;
  // Moving the rest down is worth it only once a good part is spent.
  if (unused <= 0 || static_cast<size_t>(unused) < m_input.size() / 2) return;
  m_input.erase(m_input.begin(), m_input.begin() + unused);
  m_inputStart = next;
}

void StreamResampler::Push(const float* samples, size_t count, std::vector<float>& out) {
  if (m_up == m_down) {
    out.insert(out.end(), samples, samples + count);
    return;
  }
  m_input.insert(m_input.end(), samples, samples + count);
  m_received += count;
  while (Ready(m_produced)) out.push_back(Output(m_produced++));
  DropUsedInput();
}

void StreamResampler::Finish(std::vector<float>& out) {
  if (m_up == m_down) return;
  const uint64_t total = m_received * m_up / m_down;
  while (m_produced < total) out.push_back(Output(m_produced++));
}

uint64_t ResampledLength(uint64_t samples, uint32_t fromRate, uint32_t toRate) {
  if (fromRate == toRate || fromRate == 0 || toRate == 0) return samples;
  const uint32_t divisor = std::gcd(fromRate, toRate);
  return samples * (toRate / divisor) / (fromRate / divisor);
}

namespace {

// The whole of samples through a new converter of either kind.
template <typename Converter>
std::vector<float> ConvertWhole(const std::vector<float>& samples, uint32_t fromRate, uint32_t toRate) {
  Converter converter(fromRate, toRate);
  std::vector<float> out;
  out.reserve(ResampledLength(samples.size(), fromRate, toRate));
  converter.Push(samples.data(), samples.size(), out);
  converter.Finish(out);
  return out;
}

}  // namespace

std::vector<float> Resample(const std::vector<float>& samples, uint32_t fromRate, uint32_t toRate) {
  if (fromRate == toRate || samples.empty()) return samples;
  return ConvertWhole<StreamResampler>(samples, fromRate, toRate);
}

namespace {

constexpr double kStopDecibels = 100;
constexpr double kKaiserBeta = 0.1102 * (kStopDecibels - 8.7);

double BesselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 60 && term > sum * 1e-17; ++k) {
    const double half = x / (2 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

double Kaiser(double x) {  // x from -1 to 1
  return BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - x * x))) / BesselI0(kKaiserBeta);
}

// Kaiser's estimate of the span, in samples, of a filter whose transition
// band is width cycles a sample wide.
double KaiserSpan(double width) {
  return (kStopDecibels - 7.95) / (14.357 * width);
}

double Sinc(double x) {
  return x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// Eight outputs (or taps) at a time: loops of eight independent sums are
// what the compiler turns into vector instructions at -O2.
constexpr size_t kLanes = 8;

size_t RoundUpToLanes(size_t n) {
  return (n + kLanes - 1) / kLanes * kLanes;
}

// Splits count pairs x[2j], x[2j + 1] into first[j] and second[j], four
// pairs at a time where the processor has vector instructions.
void Deinterleave(const float* x, size_t count, float* first, float* second) {
  size_t j = 0;
#if defined(__SSE2__)
  for (; j + 4 <= count; j += 4) {
    const __m128 low = _mm_loadu_ps(x + 2 * j);
    const __m128 high = _mm_loadu_ps(x + 2 * j + 4);
    _mm_storeu_ps(first + j, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(second + j, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
  }
#endif
  for (; j < count; ++j) {
    first[j] = x[2 * j];
    second[j] = x[2 * j + 1];
  }
}

// The input of a stage: its samples from position Start() on, the positions
// before the stream's first sample silent.
class StageInput {
 public:
  explicit StageInput(int64_t history) : m_samples(static_cast<size_t>(history), 0.0f), m_start(-history) {}

  void Append(const float* samples, size_t count) {
    m_samples.insert(m_samples.end(), samples, samples + count);
    m_received += static_cast<int64_t>(count);
  }
  int64_t Received() const { return m_received; }
  const float* At(int64_t position) const { return m_samples.data() + (position - m_start); }
  // Forgets what lies before position, once that is a good part of the
  // buffer: moving the rest down costs a copy of it.
  void DropBefore(int64_t position) {
    const int64_t spent = position - m_start;
    if (spent <= 0 || static_cast<size_t>(spent) < m_samples.size() / 2) return;
    m_samples.erase(m_samples.begin(), m_samples.begin() + spent);
    m_start = position;
  }

 private:
  std::vector<float> m_samples;
  int64_t m_start;
  int64_t m_received = 0;
};

}  // namespace

class RateStage {
 public:
  virtual ~RateStage() = default;
  // Takes count samples and appends to out every output sample they complete.
  virtual void Push(const float* samples, size_t count, std::vector<float>& out) = 0;
};

namespace {

// Halves the rate. Output m lies at input 2m: x[2m] / 2 plus, for each pair
// k, g[k] * (x[2m - 2k - 1] + x[2m + 2k + 1]); the even taps but the middle
// one are zero in a half-band filter. Reach is 2 * pairs - 1.
class HalfBandStage final : public RateStage {
 public:
  // Flat up to passEdge cycles per input sample (at most 0.2), and 100 dB
  // down from 0.5 - passEdge, the mirror image about a quarter.
  explicit HalfBandStage(double passEdge)
      : m_pairs(static_cast<size_t>(std::ceil((KaiserSpan(0.5 - 2 * passEdge) / 2 + 1) / 2))),
        m_reach(2 * static_cast<int64_t>(m_pairs.size()) - 1),
        m_input(m_reach) {
    double sum = 0;
    for (size_t k = 0; k < m_pairs.size(); ++k) {
      const double n = 2.0 * static_cast<double>(k) + 1;
      const double tap = 0.5 * Sinc(n / 2) * Kaiser(n / static_cast<double>(m_reach + 1));
      m_pairs[k] = static_cast<float>(tap);
      sum += tap;
    }
    // Unity gain at 0 Hz: the middle tap's half and both sides' quarters.
    for (float& tap : m_pairs) tap = static_cast<float>(tap * 0.25 / sum);
  }

  void Push(const float* samples, size_t count, std::vector<float>& out) override {
    constexpr uint64_t kBlock = 1024;
    m_input.Append(samples, count);
    // Output m needs the input up to 2m + reach.
    const int64_t after = m_input.Received() - m_reach;
    const auto ready = static_cast<uint64_t>(after > 0 ? (after + 1) / 2 : 0);
    while (m_produced < ready) {
      const auto n = static_cast<size_t>(std::min(ready - m_produced, kBlock));
      const size_t at = out.size();
      out.resize(at + n);
      Block(m_produced, n, out.data() + at);
      m_produced += n;
    }
    m_input.DropBefore(2 * static_cast<int64_t>(m_produced) - m_reach);
  }

 private:
  // Outputs first to first + count into out.
  void Block(uint64_t first, size_t count, float* out) {
    const size_t pairs = m_pairs.size();
    const size_t padded = RoundUpToLanes(count);
    // From 2 first - reach, an odd position, on: the odd positions and the
    // even ones (the outputs' middles) apart and in a row. The lanes past
    // count read whatever the buffers hold there and are dropped.
    const float* x = m_input.At(2 * static_cast<int64_t>(first) - m_reach);
    const size_t split = count + 2 * pairs - 2;
    m_odd.resize(padded + 2 * pairs - 1);
    m_even.resize(padded + 2 * pairs - 2);
    Deinterleave(x, split, m_odd.data(), m_even.data());
    m_odd[split] = x[2 * split];
    for (size_t i = 0; i < padded; i += kLanes) {
      float sum[kLanes];
      for (size_t lane = 0; lane < kLanes; ++lane) sum[lane] = 0.5f * m_even[i + pairs - 1 + lane];
      for (size_t k = 0; k < pairs; ++k) {
        const float tap = m_pairs[k];
        const float* later = &m_odd[i + pairs + k];
        const float* earlier = &m_odd[i + pairs - 1 - k];
        for (size_t lane = 0; lane < kLanes; ++lane) sum[lane] += tap * (earlier[lane] + later[lane]);
      }
      std::copy_n(sum, std::min(kLanes, count - i), out + i);
    }
  }

  std::vector<float> m_pairs;
  int64_t m_reach;
  StageInput m_input;
  uint64_t m_produced = 0;
  std::vector<float> m_odd;
  std::vector<float> m_even;
};

// Changes the rate by to / from, reduced to up / down: output n lies at
// input position n * down / up, whose whole part is m_position and whose
// fraction is m_phase / up; each of the up phases has its own taps.
class PolyphaseStage final : public RateStage {
 public:
  PolyphaseStage(uint32_t fromRate, uint32_t toRate)
      : m_up(toRate / std::gcd(fromRate, toRate)), m_down(fromRate / std::gcd(fromRate, toRate)), m_input(0) {
    const double ratio = static_cast<double>(toRate) / fromRate;
    // Down: flat to 0.4 of the new rate, stopped from its half. Up: the
    // images of a tone up to 0.4 of the new rate (or 0.45 of the old),
    // which lie at the old rate less the tone, are stopped.
    const double passEdge = ratio < 1 ? 0.4 * ratio : std::min(0.4 * ratio, 0.45);
    const double stopEdge = ratio < 1 ? 0.5 * ratio : 1 - passEdge;
    const double cutoff = (passEdge + stopEdge) / 2;
    m_reach = static_cast<int64_t>(std::ceil(KaiserSpan(stopEdge - passEdge) / 2));
    m_taps = RoundUpToLanes(2 * static_cast<size_t>(m_reach));
    m_input = StageInput(static_cast<int64_t>(m_taps) - m_reach - 1);
    m_kernel.resize(m_up * m_taps);
    for (uint64_t phase = 0; phase < m_up; ++phase) Design(phase, cutoff);
  }

  void Push(const float* samples, size_t count, std::vector<float>& out) override {
    m_input.Append(samples, count);
    const int64_t before = static_cast<int64_t>(m_taps) - m_reach - 1;
    const uint64_t wholeStep = m_down / m_up;
    const uint64_t partStep = m_down % m_up;
    while (m_position + m_reach < m_input.Received()) {
      out.push_back(Dot(&m_kernel[m_phase * m_taps], m_input.At(m_position - before)));
      m_position += static_cast<int64_t>(wholeStep);
      m_phase += partStep;
      if (m_phase >= m_up) {
        m_phase -= m_up;
        ++m_position;
      }
    }
    m_input.DropBefore(m_position - before);
  }

 private:
  // The taps of phase: tap t takes the input at position + reach - taps + 1
  // + t, its distance d from the output's position; the taps past 2 reach
  // (to a whole number of lanes) are zero.
  void Design(uint64_t phase, double cutoff) {
    float* taps = &m_kernel[phase * m_taps];
    const double fraction = static_cast<double>(phase) / static_cast<double>(m_up);
    const auto reach = static_cast<double>(m_reach);
    double sum = 0;
    for (size_t t = 0; t < m_taps; ++t) {
      const double d = fraction - reach + static_cast<double>(m_taps) - 1 - static_cast<double>(t);
      const double tap = std::abs(d) >= reach ? 0.0 : 2 * cutoff * Sinc(2 * cutoff * d) * Kaiser(d / reach);
      taps[t] = static_cast<float>(tap);
      sum += tap;
    }
    // Every phase passes 0 Hz alike, or the phases' differences would be heard.
    for (size_t t = 0; t < m_taps; ++t) taps[t] = static_cast<float>(taps[t] / sum);
  }

  float Dot(const float* taps, const float* in) const {
    float sum[kLanes] = {};
    for (size_t t = 0; t < m_taps; t += kLanes) {
      for (size_t lane = 0; lane < kLanes; ++lane) sum[lane] += taps[t + lane] * in[t + lane];
    }
    return ((sum[0] + sum[4]) + (sum[1] + sum[5])) + ((sum[2] + sum[6]) + (sum[3] + sum[7]));
  }

  uint64_t m_up;
  uint64_t m_down;
  int64_t m_reach = 0;
  size_t m_taps = 0;
  std::vector<float> m_kernel;  // m_up phases of m_taps taps
  StageInput m_input;
  int64_t m_position = 0;
  uint64_t m_phase = 0;
};

}  // namespace

RateConverter::RateConverter(uint32_t fromRate, uint32_t toRate) {
  if (fromRate == 0 || toRate == 0) fromRate = toRate = 1;
  m_from = fromRate;
  m_to = toRate;
  uint32_t rate = fromRate;
  // Halving is cheapest; it takes a half-band filter wide enough for what
  // follows: the new rate's 0.4 at the last halving, else its 0.6, all that
  // a later stage might fold back into the band.
  while (rate % 2 == 0 && (rate == 2 * toRate || rate >= 3 * toRate)) {
    const double kept = rate == 2 * toRate ? 0.4 : 0.6;
    m_stages.push_back(std::make_unique<HalfBandStage>(kept * toRate / rate));
    rate /= 2;
  }
  if (rate != toRate) m_stages.push_back(std::make_unique<PolyphaseStage>(rate, toRate));
  if (!m_stages.empty()) m_between.resize(m_stages.size() - 1);
}

RateConverter::~RateConverter() = default;

void RateConverter::Push(const float* samples, size_t count, std::vector<float>& out) {
  m_received += count;
  Run(samples, count, out);
}

void RateConverter::Run(const float* samples, size_t count, std::vector<float>& out) {
  const size_t before = out.size();
  if (m_stages.empty()) {
    out.insert(out.end(), samples, samples + count);
  } else {
    for (size_t s = 0; s + 1 < m_stages.size(); ++s) {
      m_between[s].clear();
      m_stages[s]->Push(samples, count, m_between[s]);
      samples = m_between[s].data();
      count = m_between[s].size();
    }
    m_stages.back()->Push(samples, count, out);
  }
  m_produced += out.size() - before;
}

void RateConverter::Finish(std::vector<float>& out) {
  // Every stage reaches some way past an output's position, so the last
  // outputs of the stream come only with the silence after it; the
  // silence's own outputs are dropped.
  const uint64_t total = ResampledLength(m_received, m_from, m_to);
  const std::vector<float> silence(4096, 0.0f);
  while (m_produced < total) Run(silence.data(), silence.size(), out);
  out.resize(out.size() - static_cast<size_t>(m_produced - total));
  m_produced = total;
}

std::vector<float> ConvertRate(const std::vector<float>& samples, uint32_t fromRate, uint32_t toRate) {
  return ConvertWhole<RateConverter>(samples, fromRate, toRate);
}

namespace {

// Passes the sounder's samples on to a writer at another rate.
class ResamplingWriter final : public AudioFileWriter {
 public:
  ResamplingWriter(std::unique_ptr<AudioFileWriter> inner, uint32_t rate)
      : m_inner(std::move(inner)), m_converter(kWaveSampleRate, rate) {}

  bool Append(const uint8_t* samples, size_t count) override {
    m_in.resize(count);
    for (size_t i = 0; i < count; ++i) m_in[i] = static_cast<float>((samples[i] - 128) * 256);
    return Pass(false);
  }
  bool AppendWide(const int16_t* samples, size_t count) override {
    m_in.resize(count);
    // Eight at a time, which the compiler turns into vector instructions.
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
      for (size_t lane = 0; lane < 8; ++lane) m_in[i + lane] = samples[i + lane];
    }
    for (; i < count; ++i) m_in[i] = samples[i];
    return Pass(false);
  }
  bool Finish() override { return Pass(true) && m_inner->Finish(); }
  std::string Error() const override { return m_inner->Error(); }

 private:
  bool Pass(bool last) {
    m_out.clear();
    if (last) {
      m_converter.Finish(m_out);
    } else {
      m_converter.Push(m_in.data(), m_in.size(), m_out);
    }
    m_wide.resize(m_out.size());
    for (size_t i = 0; i < m_out.size(); ++i) {
      // The filters ring a little past a full-scale edge. Rounded half away
      // from zero inline, as the library's lround costs a call a sample.
      const double value = std::clamp(static_cast<double>(m_out[i]), -32768.0, 32767.0);
      m_wide[i] = static_cast<int16_t>(value + (value < 0 ? -0.5 : 0.5));
    }
    return m_wide.empty() || m_inner->AppendWide(m_wide.data(), m_wide.size());
  }

  std::unique_ptr<AudioFileWriter> m_inner;
  RateConverter m_converter;
  std::vector<float> m_in;
  std::vector<float> m_out;
  std::vector<int16_t> m_wide;
};

}  // namespace

std::unique_ptr<AudioFileWriter> CreateResamplingWriter(AudioFormat format, OutputFile& out, uint64_t samples,
                                                        std::string& error, const AudioFileOptions& options) {
  const uint32_t rate = options.sampleRate;
  if (rate == 0 || rate == kWaveSampleRate)
    return CreateAudioFileWriter(format, out, samples, error, options);
  std::unique_ptr<AudioFileWriter> inner =
      CreateAudioFileWriter(format, out, ResampledLength(samples, kWaveSampleRate, rate), error, options);
  if (!inner) return nullptr;
  return std::make_unique<ResamplingWriter>(std::move(inner), rate);
}
