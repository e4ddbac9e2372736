// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/morse_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/message_box.h"
#include "sound/keying_table.h"

namespace {

constexpr uint32_t kWordGapUnits = 7;

}  // namespace

CMorseSound::CMorseSound() : CMorseSound(CreateWaveOut()) {}

CMorseSound::CMorseSound(std::unique_ptr<WaveOut> device) : m_device(std::move(device)) {
  // Nothing has played yet, so the first character need not wait.
  m_header.flags.store(kWaveHeaderDone, std::memory_order_relaxed);
  Open();
}

CMorseSound::~CMorseSound() {
  m_device.reset();
}

void CMorseSound::Open() {
  if (m_device->Open() != kWaveOutOk) ShowMessageBox("Error..");
  m_speed = kDefaultSpeed;
  m_tone = kDefaultTone;
  m_letterGap = 1;
}

uint32_t CMorseSound::UnitSamples(uint32_t speed) {
  return kWaveSampleRate / std::max(speed, kMinSpeed);
}

CMorseSound::Keying CMorseSound::SpeedKeying(uint32_t speed, uint32_t spacingSpeed) {
  const uint32_t spacingUnit = UnitSamples(spacingSpeed != 0 ? spacingSpeed : speed);
  return {UnitSamples(speed), 3 * spacingUnit, spacingUnit, kWordGapUnits * spacingUnit};
}

CMorseSound::Rendering CMorseSound::RenderedParts(char ch, uint32_t speed, uint32_t spacingSpeed,
                                                  bool& longLetterGap) {
  return RenderedParts(ch, SpeedKeying(speed, spacingSpeed), longLetterGap);
}

CMorseSound::Rendering CMorseSound::RenderedParts(char ch, const Keying& keying, bool& longLetterGap) {
  switch (ch) {
    case '\r':
    case ' ':
      return {0, longLetterGap ? keying.wordGap : 0};
    case '<':
      longLetterGap = false;
      return {};
    case '>':
      longLetterGap = true;
      return {};
    default:
      break;
  }
  std::string_view pattern = MorsePattern(ch);
  if (pattern.empty()) return {};
  // The units with a short letter gap, less that one unit of gap.
  const uint32_t soundingUnits = MorseUnits(pattern, false) - 1;
  return {soundingUnits * keying.unit, longLetterGap ? keying.letterGap : keying.shortLetterGap};
}

uint32_t CMorseSound::RenderedSamples(char ch, uint32_t speed, bool& longLetterGap) {
  return RenderedParts(ch, speed, 0, longLetterGap).Total();
}

int CMorseSound::IsBusy() const {
  return (m_header.flags.load(std::memory_order_acquire) & kWaveHeaderDone) == 0 ? 1 : 0;
}

void CMorseSound::SendChar(char ch) {
  // What a character sounds like and how it moves the letter gap is decided
  // in one place, which the export also sizes its recordings with.
  bool longLetterGap = m_letterGap != 0;
  const Keying keying = m_keying.value_or(SpeedKeying(m_speed, m_spacingSpeed));
  const Rendering parts = RenderedParts(ch, keying, longLetterGap);
  const uint32_t samples = parts.Total();
  m_letterGap = longLetterGap ? 1 : 0;
  if (samples == 0) return;  // a gap switch, a silenced word gap or an ignored byte
  std::string_view pattern = MorsePattern(ch);
  if (pattern.empty()) {
    SubmitWithSilence(0, samples);  // a word gap
  } else {
    RenderPattern(pattern, keying.unit, parts.silenceAfter);
  }
}

void CMorseSound::RenderPattern(std::string_view pattern, uint32_t unit, uint32_t silenceAfter) {
  uint32_t offset = 0;
  for (size_t element = 0; element < pattern.size(); ++element) {
    if (element > 0) offset = WriteSilence(offset, unit);
    offset = WriteTone(offset, pattern[element] == '-' ? 3 * unit : unit);
  }
  SubmitWithSilence(offset, silenceAfter);
}

void CMorseSound::SubmitWithSilence(uint32_t offset, uint32_t count) {
  for (;;) {
    const uint32_t part = std::min(count, kBufferSamples - offset);
    count -= part;
    Submit(WriteSilence(offset, part));
    if (count == 0) return;
    offset = 0;
  }
}

// 128 plus 63 sin(2 pi tone i / 44100), truncated toward zero. The factors are
// multiplied in this order in double precision so that every sample comes out
// the same on every machine that rounds as IEEE 754 does.
uint8_t CMorseSound::ToneSample(uint32_t i) const {
  double x = ((static_cast<double>(m_tone) * 6.28318530718) / 44100.0) * static_cast<double>(i);
  double y = 63.0 * std::sin(x);
  return static_cast<uint8_t>(128 + static_cast<int>(y));
}

uint32_t CMorseSound::WriteTone(uint32_t offset, uint32_t count) {
  // Every mark starts at phase zero (i counts from 0 within the mark), so
  // every mark at one tone is the start of the same run of samples: the
  // longest one rendered so far is kept and copied, and the sine is worked
  // out again only for a new tone or a longer mark.
  if (m_markTone != m_tone) {
    m_markTone = m_tone;
    m_markLength = 0;
  }
  for (; m_markLength < count; ++m_markLength) m_mark[m_markLength] = ToneSample(m_markLength);
  std::memcpy(m_samples.data() + offset, m_mark.data(), count);
  return offset + count;
}

uint32_t CMorseSound::WriteSilence(uint32_t offset, uint32_t count) {
  std::memset(m_samples.data() + offset, kWaveSilence, count);
  return offset + count;
}

void CMorseSound::Submit(uint32_t samples) {
  m_header.data = m_samples.data();
  m_header.length = samples;
  m_header.flags.store(0, std::memory_order_relaxed);
  if (m_device->PrepareHeader(m_header) != kWaveOutOk) ShowMessageBox("Error@PrepareHeader");
  // Counted before Write, which may run a message box: a device that keeps
  // a failed buffer plays it later, in its place in the stream.
  m_sentSamples += samples;
  if (m_device->Write(m_header) == kWaveOutOk || m_writeErrorShowing) return;
  // The box runs a nested event loop, in which the send loop goes on once the
  // device is back; a write that fails again meanwhile adds no second box.
  m_writeErrorShowing = true;
  ShowMessageBox("Error@Write");
  m_writeErrorShowing = false;
}
