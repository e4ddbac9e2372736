// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/recording_wave_out.h"

#include <algorithm>
#include <iterator>

// Stands in for a sound device by copying samples to memory: Write returns any preset error first,
// then refuses bad headers, records the rest and, with auto-completion, finishes them through
// FinishPlaying.
int RecordingWaveOut::Open() {
  ++m_calls.open;
  return openResult;
}

int RecordingWaveOut::PrepareHeader(WaveHeader& header) {
  ++m_calls.prepare;
  return LacksSamples(header) ? kWaveOutBadHeader : prepareResult;
}

int RecordingWaveOut::Write(WaveHeader& header) {
  ++m_calls.write;
  // An open error outranks a write error; either leaves the recording and m_last untouched.
  if (openResult != kWaveOutOk || writeResult != kWaveOutOk) {
    return openResult != kWaveOutOk ? openResult : writeResult;
  }
  if (LacksSamples(header)) return kWaveOutBadHeader;
  Record(header);
  m_last = &header;
  // Must follow Record: once the bit is set, the caller may rewrite the samples.
  if (m_completeAtOnce) FinishPlaying();
  return kWaveOutOk;
}

void RecordingWaveOut::FinishPlaying() {
  // Null until a Write is accepted; never cleared, so the header must outlive later calls.
  if (m_last == nullptr) return;
  m_last->flags.fetch_or(kWaveHeaderDone, std::memory_order_release);
  if (m_listener) m_listener();
}

bool RecordingWaveOut::HeardSamples(uint64_t& heard) {
  if (!heardSamples) return false;
  heard = *heardSamples;
  return true;
}

bool RecordingWaveOut::LacksSamples(const WaveHeader& header) {
  return header.length > 0 && !HeaderWidth(header);
}

void RecordingWaveOut::Record(const WaveHeader& header) {
  // Wide samples bypass m_buffers, so Stream omits them.
  if (header.wide != nullptr) {
    m_wideStream.insert(m_wideStream.end(), header.wide, header.wide + header.length);
    return;
  }
  m_buffers.emplace_back(header.data, header.data + header.length);
  std::transform(header.data, header.data + header.length, std::back_inserter(m_wideStream), WidenSample);
}

std::vector<uint8_t> RecordingWaveOut::Stream() const {
  std::vector<uint8_t> all;
  for (const auto& buffer : m_buffers) all.insert(all.end(), buffer.begin(), buffer.end());
  return all;
}
