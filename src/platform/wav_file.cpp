// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wav_file.h"

#include <array>

#include "platform/audio/wave_out.h"
#include "platform/output_file.h"

namespace {

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

WavFileWriter::WavFileWriter(OutputFile& out, uint64_t totalSamples) : m_out(out), m_total(totalSamples) {}

bool WavFileWriter::Start() {
  const auto dataBytes = static_cast<uint32_t>(m_total);
  std::array<uint8_t, 44> header{'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                                 ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0,   0,   0,   0,   0,   0,
                                 0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
  PutLittleEndian(&header[4], 36 + dataBytes, 4);
  PutLittleEndian(&header[24], kWaveSampleRate, 4);  // samples per second
  PutLittleEndian(&header[28], kWaveSampleRate, 4);  // bytes per second
  PutLittleEndian(&header[40], dataBytes, 4);
  return m_out.Write(header.data(), header.size());
}

bool WavFileWriter::Append(const uint8_t* samples, size_t count) {
  if (m_samples + count > m_total) {
    m_error = "more samples than the header announced";
    return false;
  }
  m_samples += count;
  return m_out.Write(samples, count);
}

bool WavFileWriter::Finish() {
  if (m_samples == m_total) return true;
  m_error = "fewer samples than the header announced";
  return false;
}
