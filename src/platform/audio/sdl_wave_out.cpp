// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sdl_wave_out.h"
#include "platform/process/exit_status.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

// --- WaveHandOver ----------------------------------------------------------

WaveHandOver::WaveHandOver(uint32_t doneLead, WaveWidth width)
    : m_sampleBytes(width == WaveWidth::kSixteenBit ? sizeof(int16_t) : sizeof(uint8_t)),
      m_silence(width == WaveWidth::kSixteenBit ? 0 : kWaveSilence),
      m_doneLead(std::min(doneLead, kMaxDoneLead) * m_sampleBytes) {}

void WaveHandOver::Start(WaveHeader& header) {
  header.flags.fetch_and(~kWaveHeaderDone, std::memory_order_relaxed);
  m_playing = &header;
  m_position = 0;
  // A buffer that fits as it is needs nothing of its caller after this call.
  if (PlayingBytesLeft() <= m_doneLead) HandOver();
}

void WaveHandOver::Fill(uint8_t* stream, uint32_t length) {
  uint32_t filled = std::min(length, m_tailEnd - m_tailBegin);
  if (filled > 0) std::memcpy(stream, m_tail.data() + m_tailBegin, filled);
  m_tailBegin += filled;
  if (m_tailBegin == m_tailEnd) m_tailBegin = m_tailEnd = 0;
  if (m_playing != nullptr && filled < length) {
    const auto copied = static_cast<uint32_t>(std::min<uint64_t>(length - filled, PlayingBytesLeft()));
    if (copied > 0) std::memcpy(stream + filled, PlayingBytes() + m_position, copied);
    m_position += copied;
    filled += copied;
  }
  if (filled < length) std::memset(stream + filled, m_silence, length - filled);
  if (m_playing != nullptr && PlayingBytesLeft() <= m_doneLead) HandOver();
}

void WaveHandOver::HandOver() {
  const auto rest = static_cast<uint32_t>(PlayingBytesLeft());
  if (m_tailBegin > 0) {
    std::memmove(m_tail.data(), m_tail.data() + m_tailBegin, m_tailEnd - m_tailBegin);
    m_tailEnd -= m_tailBegin;
    m_tailBegin = 0;
  }
  // Only a run of buffers shorter than the fills could outgrow the tail; such
  // a buffer stays with its caller until a later fill has made room.
  if (m_tailEnd + rest > m_tail.size()) return;
  if (rest > 0) std::memcpy(m_tail.data() + m_tailEnd, PlayingBytes() + m_position, rest);
  m_tailEnd += rest;
  // Release: the caller may rewrite the samples once it sees the bit.
  m_playing->flags.fetch_or(kWaveHeaderDone, std::memory_order_release);
  m_playing = nullptr;
  m_position = 0;
}

const uint8_t* WaveHandOver::PlayingBytes() const {
  if (m_sampleBytes == sizeof(int16_t)) return reinterpret_cast<const uint8_t*>(m_playing->wide);
  return m_playing->data;
}

uint64_t WaveHandOver::PlayingBytesLeft() const {
  return uint64_t{m_playing->length} * m_sampleBytes - m_position;
}

// --- SdlWaveOut ------------------------------------------------------------

namespace {

// The sounder's box says only "Error..": the reason goes to stderr, where a
// user who started the program from a terminal can read it.
int ReportNoDevice(const char* reason) {
  std::fputs(ProgramMessage(std::string("no sound device: ") + reason).c_str(), stderr);
  return kWaveOutNoDevice;
}

// SDL's start, on a thread of its own so that Open can give up on it:
// initialising SDL's audio tries each driver in turn, and its PulseAudio
// driver waits for a server that accepted the connection for as long as
// that server does not answer (a frozen one). A start given up on finishes
// on its thread whenever it can, and closes there what it opened; until
// then SDL is left alone.
struct SdlStart {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  bool initialised = false;
  SDL_AudioDeviceID device = 0;
  std::string driver;
  std::string error;
};

// True while a start that Open gave up on is still running.
std::atomic<bool> g_abandonedStartRunning{false};

void StartSdl(const std::shared_ptr<SdlStart>& start, SDL_AudioSpec wanted) {
  const bool initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  SDL_AudioSpec obtained{};
  // No allowed changes: SDL converts to whatever the hardware wants, and the
  // callback is asked for one period at a time.
  const SDL_AudioDeviceID device = initialised ? SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0) : 0;
  // SDL keeps its error text per thread.
  const std::string error = device == 0 ? SDL_GetError() : "";
  const char* driver = initialised ? SDL_GetCurrentAudioDriver() : nullptr;
  std::lock_guard lock(start->mutex);
  if (start->abandoned) {
    // The device opened paused: the callback, whose object may be gone,
    // never ran.
    if (device != 0) SDL_CloseAudioDevice(device);
    if (initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_abandonedStartRunning.store(false);
    return;
  }
  start->done = true;
  start->initialised = initialised;
  start->device = device;
  start->driver = driver != nullptr ? driver : "";
  start->error = error;
  start->finished.notify_all();
}

// The device: one period at a time, with no changes allowed, so that SDL
// converts to whatever the hardware wants.
SDL_AudioSpec WantedSpec(WaveWidth width, SDL_AudioCallback callback, void* userdata) {
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kWaveSampleRate);
  wanted.format = width == WaveWidth::kSixteenBit ? AUDIO_S16SYS : AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = static_cast<Uint16>(SdlWaveOut::kPeriodSamples);
  wanted.callback = callback;
  wanted.userdata = userdata;
  return wanted;
}

}  // namespace

SdlWaveOut::SdlWaveOut(WaveWidth width, std::optional<std::chrono::milliseconds> restHoldOff)
    : m_width(width), m_stream(kDoneLeadSamples, width), m_restHoldOff(restHoldOff) {}

SdlWaveOut::~SdlWaveOut() {
  {
    std::lock_guard lock(m_restMutex);
    m_ending = true;
  }
  m_restChanged.notify_one();
  if (m_restThread.joinable()) m_restThread.join();
  std::lock_guard lock(m_deviceMutex);
  CloseAudio();
}

int SdlWaveOut::Open() {
  // SDL would otherwise catch SIGINT and SIGTERM and turn them into quit
  // events that this program never reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (g_abandonedStartRunning.load()) return ReportNoDevice("the sound system has not answered yet");
  if (WaveOutStopWaiting()) return ReportNoDevice("the program is ending");

  const SDL_AudioSpec wanted = WantedSpec(m_width, &SdlWaveOut::Callback, this);
  auto start = std::make_shared<SdlStart>();
  try {
    std::thread([start, wanted] { StartSdl(start, wanted); }).detach();
  } catch (const std::system_error& error) {
    return ReportNoDevice(error.what());
  }
  std::unique_lock lock(start->mutex);
  const bool done =
      WaitForSoundSystem([&] { return start->done; },
                         [&](std::chrono::milliseconds slice) { start->finished.wait_for(lock, slice); });
  if (!done) {
    start->abandoned = true;
    g_abandonedStartRunning.store(true);
    return ReportNoDevice("the sound system did not answer");
  }
  std::lock_guard deviceLock(m_deviceMutex);
  m_sdlInitialised = start->initialised;
  m_device = start->device;
  if (m_device == 0) return ReportNoDevice(start->error.c_str());
  m_driver = start->driver;
  if (!m_restHoldOff && m_driver != "disk") m_restHoldOff = kRestHoldOff;
  try {
    // m_restHoldOff is settled before the thread reads it.
    if (m_restHoldOff) m_restThread = std::thread([this] { RestWhenIdle(); });
  } catch (const std::system_error&) {
    // Without it the device merely stays open.
  }
  SDL_PauseAudioDevice(m_device, 0);
  return kWaveOutOk;
}

int SdlWaveOut::PrepareHeader(WaveHeader& header) {
  return Refuses(header) ? kWaveOutBadHeader : kWaveOutOk;
}

int SdlWaveOut::Write(WaveHeader& header) {
  std::lock_guard deviceLock(m_deviceMutex);
  if (m_driver.empty()) return kWaveOutNoDevice;
  if (Refuses(header)) return kWaveOutBadHeader;
  if (m_device == 0) {
    const int error = Wake();
    if (error != kWaveOutOk) return error;
  }
  SDL_LockAudioDevice(m_device);
  m_stream.Start(header);
  EndRest();
  // Under the lock: a callback that found nothing queued and paused the
  // device cannot come between.
  SDL_PauseAudioDevice(m_device, 0);
  // A short buffer is done at once.
  if (!m_stream.Playing() && m_listener) m_listener();
  SDL_UnlockAudioDevice(m_device);
  return kWaveOutOk;
}

void SdlWaveOut::SetListener(std::function<void()> listener) {
  std::lock_guard deviceLock(m_deviceMutex);
  if (m_device != 0) SDL_LockAudioDevice(m_device);
  m_listener = std::move(listener);
  if (m_device != 0) SDL_UnlockAudioDevice(m_device);
}

bool SdlWaveOut::Refuses(const WaveHeader& header) const {
  // The device's format is fixed when it opens: samples of the other width
  // would play as noise.
  const std::optional<WaveWidth> width = HeaderWidth(header);
  return width ? *width != m_width : header.length > 0;
}

void SdlWaveOut::Callback(void* self, uint8_t* stream, int length) {
  auto* device = static_cast<SdlWaveOut*>(self);
  const bool wasPlaying = device->m_stream.Playing();
  device->m_stream.Fill(stream, static_cast<uint32_t>(length));
  if (wasPlaying && !device->m_stream.Playing() && device->m_listener) device->m_listener();
  // Nothing left: SDL plays silence of its own until the next Write. SDL
  // takes no lock for a pause asked from its audio thread, which already
  // holds it.
  if (!device->m_stream.Playing() && device->m_stream.QueuedTail() == 0) {
    SDL_PauseAudioDevice(device->m_device, 1);
    device->BeginRest();
  }
}

bool SdlWaveOut::Resting() const {
  std::lock_guard lock(m_deviceMutex);
  return !m_driver.empty() && m_device == 0;
}

int SdlWaveOut::Wake() {
  if (!m_sdlInitialised) {
    // The driver Open found, not the first that answers now: the sound
    // server SDL passed over at Open may be there now, frozen.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, m_driver.c_str());
    m_sdlInitialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!m_sdlInitialised) return ReportNoDevice(SDL_GetError());
  }
  SDL_AudioSpec wanted = WantedSpec(m_width, &SdlWaveOut::Callback, this);
  SDL_AudioSpec obtained{};
  m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (m_device != 0) return kWaveOutOk;
  const std::string error = SDL_GetError();
  // Left initialised, SDL's ALSA driver would go on looking for cards.
  CloseAudio();
  return ReportNoDevice(error.c_str());
}

void SdlWaveOut::CloseAudio() {
  if (m_device != 0) SDL_CloseAudioDevice(m_device);
  m_device = 0;
  if (m_sdlInitialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  m_sdlInitialised = false;
}

void SdlWaveOut::BeginRest() {
  {
    std::lock_guard lock(m_restMutex);
    m_restSince = std::chrono::steady_clock::now();
  }
  m_restChanged.notify_one();
}

void SdlWaveOut::EndRest() {
  std::lock_guard lock(m_restMutex);
  m_restSince.reset();
}

void SdlWaveOut::RestWhenIdle() {
  std::unique_lock lock(m_restMutex);
  while (!m_ending) {
    // No time-out while nothing is due: the thread sleeps until a rest
    // begins, and wakes once for each.
    if (!m_restSince) {
      m_restChanged.wait(lock);
    } else if (std::chrono::steady_clock::now() < *m_restSince + *m_restHoldOff) {
      m_restChanged.wait_until(lock, *m_restSince + *m_restHoldOff);
    } else {
      // SDL_CloseAudioDevice waits for the callback, which takes this lock.
      lock.unlock();
      RestIfStillIdle();
      lock.lock();
    }
  }
}

void SdlWaveOut::RestIfStillIdle() {
  // Holding the device's lock keeps Write out until the device is closed.
  std::lock_guard deviceLock(m_deviceMutex);
  {
    std::lock_guard lock(m_restMutex);
    // A Write, or a Write and a new rest, may have come meanwhile.
    if (!m_restSince || std::chrono::steady_clock::now() < *m_restSince + *m_restHoldOff) return;
    m_restSince.reset();
  }
  CloseAudio();
}
