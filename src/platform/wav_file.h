// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "platform/audio_file.h"

class OutputFile;

// Writes a RIFF/WAVE file of 8-bit unsigned mono PCM at 44,100 samples per
// second. The length is known before the first sample, so the header is
// written first and the samples stream after it: the output may be a pipe or
// a device as well as a file.
class WavFileWriter final : public AudioFileWriter {
 public:
  // The most samples one file can hold: the RIFF sizes are 32-bit.
  static constexpr uint64_t kMaxSamples = 0xFFFFFFFFull - 36;

  // totalSamples must not exceed kMaxSamples.
  WavFileWriter(OutputFile& out, uint64_t totalSamples);

  // Writes the 44-byte header. False when the output failed.
  bool Start();
  // False on a write error or past the announced total.
  bool Append(const uint8_t* samples, size_t count) override;
  // True when exactly the announced total was written.
  bool Finish() override;
  std::string Error() const override { return m_error; }

 private:
  OutputFile& m_out;
  uint64_t m_total;
  uint64_t m_samples = 0;
  std::string m_error;
};
