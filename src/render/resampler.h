// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/audio_file.h"

// Changes the rate of a stream of samples with a windowed-sinc interpolator
// (Blackman window, cut off at 0.45 of the lower rate), which keeps a tone
// and speech clean without the images a linear one would add. Output sample
// n lies at input position n * from / to; with the ratio reduced to up /
// down there are up phases, and the kernel is worked out once per phase and
// tap. A stream of s samples gives ResampledLength(s) samples, the same
// whether it comes in one block or many.
class StreamResampler {
 public:
  // Rates in samples per second.
  StreamResampler(uint32_t fromRate, uint32_t toRate);

  // Takes count samples and appends to out every output sample they complete.
  void Push(const float* samples, size_t count, std::vector<float>& out);
  // Appends the samples still owed, as if silence followed the stream.
  void Finish(std::vector<float>& out);

 private:
  bool Ready(uint64_t n) const;
  float Output(uint64_t n) const;
  void DropUsedInput();

  uint64_t m_up = 1;
  uint64_t m_down = 1;
  int m_reach = 0;  // input samples on each side of an output's position
  int m_taps = 0;
  std::vector<float> m_kernel;  // m_up phases of m_taps taps
  std::vector<float> m_input;   // input samples from m_inputStart on
  int64_t m_inputStart = 0;
  uint64_t m_received = 0;
  uint64_t m_produced = 0;
};

// How many samples a stream of samples samples becomes.
uint64_t ResampledLength(uint64_t samples, uint32_t fromRate, uint32_t toRate);

// The whole of samples at the new rate.
std::vector<float> Resample(const std::vector<float>& samples, uint32_t fromRate, uint32_t toRate);

class RateStage;

// Changes the sounder's stream to an export's rate cheaply: 35 multiplies
// an output sample at 11,025 Hz, worked out four or eight outputs at a
// time in vector instructions, where StreamResampler spends 96 one by one.
// While the rate can be halved it is, by half-band filters (half their
// taps are zero and the rest come in equal pairs); a short polyphase filter
// does the rest of the ratio. Every stage is a Kaiser-windowed sinc for 100 dB:
// a tone up to 0.4 of the lower rate keeps its level and phase, and what
// lies above half the new rate is gone (the last halving lets 0.5 to 0.6 of
// the new rate fold into 0.4 to 0.5, above the band). Output sample n lies
// at input position n * from / to, as with StreamResampler, and a stream of
// s samples gives ResampledLength(s) samples, the same whether it comes in
// one block or many. StreamResampler stays for the voice's own rate: the
// recordings at 44,100 Hz keep its samples.
class RateConverter {
 public:
  // Rates in samples per second.
  RateConverter(uint32_t fromRate, uint32_t toRate);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // Takes count samples and appends to out every output sample they complete.
  void Push(const float* samples, size_t count, std::vector<float>& out);
  // Appends the samples still owed, as if silence followed the stream.
  void Finish(std::vector<float>& out);

 private:
  void Run(const float* samples, size_t count, std::vector<float>& out);

  uint32_t m_from = 1;
  uint32_t m_to = 1;
  std::vector<std::unique_ptr<RateStage>> m_stages;
  std::vector<std::vector<float>> m_between;  // the output of each stage but the last
  uint64_t m_received = 0;
  uint64_t m_produced = 0;
};

// The whole of samples at the new rate, by a RateConverter.
std::vector<float> ConvertRate(const std::vector<float>& samples, uint32_t fromRate, uint32_t toRate);

// A writer of format into out that takes the sounder's samples, 44,100 a
// second, samples of them in all, and writes them at options.sampleRate
// (unchanged when that is 0, 44,100, or Opus's own conversion). Null with
// error set when the encoder cannot start.
std::unique_ptr<AudioFileWriter> CreateResamplingWriter(AudioFormat format, OutputFile& out, uint64_t samples,
                                                        std::string& error, const AudioFileOptions& options);
