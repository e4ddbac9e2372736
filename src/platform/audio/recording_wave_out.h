// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/audio/wave_out.h"

// A WaveOut that plays nothing and keeps a copy of every buffer written to it,
// of either width. The WAV export uses it with auto-completion (each buffer
// is done at once); tests turn auto-completion off and set the done bit
// themselves.
class RecordingWaveOut final : public WaveOut {
 public:
  struct Calls {
    int open = 0;
    int prepare = 0;
    int write = 0;
  };

  explicit RecordingWaveOut(bool completeAtOnce = true) : m_completeAtOnce(completeAtOnce) {}

  int Open() override;
  int PrepareHeader(WaveHeader& header) override;
  int Write(WaveHeader& header) override;

  // Sets the done bit of the buffer written last, as the device does when it
  // has played it, and tells the listener.
  void FinishPlaying();
  // Tells the listener without finishing a buffer, as a server does when it
  // starts playing what it holds.
  void TellListener() {
    if (m_listener) m_listener();
  }
  void SetListener(std::function<void()> listener) override { m_listener = std::move(listener); }
  // Without a value (the default) the device has no heard clock; with one,
  // HeardSamples reports it, as a sound server would.
  bool HeardSamples(uint64_t& heard) override;
  std::optional<uint64_t> heardSamples;

  // Error codes the next calls return (0: succeed).
  int openResult = kWaveOutOk;
  int prepareResult = kWaveOutOk;
  int writeResult = kWaveOutOk;

  // The 8-bit buffers written, and their samples buffer after buffer.
  const std::vector<std::vector<uint8_t>>& Buffers() const { return m_buffers; }
  std::vector<uint8_t> Stream() const;
  // Every sample written, of both widths, in order, in 16 bits (8-bit ones
  // widened as the sound-server device widens them): what a live device
  // plays, to be held against an export sample for sample.
  const std::vector<int16_t>& WideStream() const { return m_wideStream; }
  const Calls& CallCounts() const { return m_calls; }

 private:
  // Samples without a pointer to them: refused, as a live device refuses them.
  static bool LacksSamples(const WaveHeader& header);
  void Record(const WaveHeader& header);

  bool m_completeAtOnce;
  WaveHeader* m_last = nullptr;
  std::vector<std::vector<uint8_t>> m_buffers;
  std::vector<int16_t> m_wideStream;
  Calls m_calls;
  std::function<void()> m_listener;
};
