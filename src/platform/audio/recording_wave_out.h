// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/audio/wave_out.h"

// A WaveOut that plays nothing and keeps a copy of every buffer written to it.
// The WAV export uses it with auto-completion (each buffer is done at once);
// tests turn auto-completion off and set the done bit themselves.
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

  const std::vector<std::vector<uint8_t>>& Buffers() const { return m_buffers; }
  // Every written sample, buffer after buffer.
  std::vector<uint8_t> Stream() const;
  const Calls& CallCounts() const { return m_calls; }

 private:
  bool m_completeAtOnce;
  WaveHeader* m_last = nullptr;
  std::vector<std::vector<uint8_t>> m_buffers;
  Calls m_calls;
  std::function<void()> m_listener;
};
