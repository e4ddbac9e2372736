// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/wav_file.h"

#include <array>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/files/output_file.h"

namespace {

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

WavFileWriter::WavFileWriter(OutputFile& out, uint64_t totalSamples, int bits)
    : m_out(out), m_total(totalSamples), m_bits(bits) {}

bool WavFileWriter::Start() {
  const uint32_t sampleBytes = m_bits == 16 ? 2 : 1;
  const auto dataBytes = static_cast<uint32_t>(m_total * sampleBytes);
  std::array<uint8_t, 44> header{'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                                 ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0,   0,   0,   0,   0,   0,
                                 0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
  PutLittleEndian(&header[4], 36 + dataBytes, 4);
  PutLittleEndian(&header[24], kWaveSampleRate, 4);                // samples per second
  PutLittleEndian(&header[28], kWaveSampleRate * sampleBytes, 4);  // bytes per second
  PutLittleEndian(&header[32], sampleBytes, 2);                    // bytes per sample
  PutLittleEndian(&header[34], static_cast<uint32_t>(m_bits), 2);
  PutLittleEndian(&header[40], dataBytes, 4);
  return m_out.Write(header.data(), header.size());
}

bool WavFileWriter::Append(const uint8_t* samples, size_t count) {
  if (m_bits == 16) {
    std::vector<int16_t> wide(samples, samples + count);
    for (int16_t& sample : wide) sample = static_cast<int16_t>((sample - 128) * 256);
    return AppendWide(wide.data(), wide.size());
  }
  if (m_samples + count > m_total) {
    m_error = "more samples than the header announced";
    return false;
  }
  m_samples += count;
  return m_out.Write(samples, count);
}

bool WavFileWriter::AppendWide(const int16_t* samples, size_t count) {
  if (m_samples + count > m_total) {
    m_error = "more samples than the header announced";
    return false;
  }
  m_samples += count;
  m_bytes.clear();
  for (size_t i = 0; i < count; ++i) {
    if (m_bits == 16) {
      const auto bits = static_cast<uint16_t>(samples[i]);
      m_bytes.push_back(static_cast<uint8_t>(bits & 0xFF));
      m_bytes.push_back(static_cast<uint8_t>(bits >> 8));
    } else {
      // Halfway values round up, so (v - 128) * 256 comes back as v.
      const int step = (samples[i] + 32768 + 128) >> 8;
      m_bytes.push_back(static_cast<uint8_t>(step > 255 ? 255 : step));
    }
  }
  return m_out.Write(m_bytes.data(), m_bytes.size());
}

bool WavFileWriter::Finish() {
  if (m_samples == m_total) return true;
  m_error = "fewer samples than the header announced";
  return false;
}
