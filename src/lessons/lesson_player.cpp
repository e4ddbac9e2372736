// SPDX-License-Identifier: GPL-3.0-or-later
#include "lessons/lesson_player.h"

#include <QMetaObject>
#include <algorithm>

#include "export/run_export.h"
#include "platform/audio/wave_out.h"
#include "platform/files/audio_file.h"
#include "render/practice_stream.h"
#include "text/pellaton_doc.h"

namespace {

using Clock = std::chrono::steady_clock;

// A quarter of a second a buffer: the device's queue holds two, and the
// thread wakes four times a second to hand one over. A Stop or Pause drops
// the device and its queue, whatever the buffer's length.
constexpr size_t kBlockSamples = kWaveSampleRate / 4;
// The device wakes the thread when it wants a buffer; between those, the
// thread looks at the heard clock this often (for the time shown, the end
// of the lesson and a clock that stands).
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A clock that stands this long while sound is queued: the sound stopped.
constexpr auto kStandsAtMost = std::chrono::seconds(5);

}  // namespace

// The one buffer the player reuses for every block. The header points into samples, so neither may
// change while Busy() is true.
struct LessonPlayer::Buffer {
  WaveHeader header;
  std::vector<int16_t> samples;
  bool written = false;
  // The flags are read atomically, because the done bit can be set while the lesson's thread
  // waits. A buffer not yet written counts as free.
  bool Busy() const { return written && (header.flags.load() & kWaveHeaderDone) == 0; }
};

// The lesson's one "file": every sample the stream makes goes to the device.
class LiveOutput final : public ChapterOutput, public AudioFileWriter {
 public:
  explicit LiveOutput(LessonPlayer& player) : m_player(player) {}

  AudioFileWriter* Open(size_t, uint64_t, std::string&) override { return this; }
  bool Close(size_t, const std::vector<KeyCue>&, const std::string&, std::string&) override { return true; }
  std::string WriteError(size_t) const override { return "the sound device stopped"; }
  uint64_t BytesWritten() const override { return 0; }

  bool Append(const uint8_t* samples, size_t count) override {
    m_wide.resize(count);
    // Moves silence to 0 and widens the step: a byte one above kWaveSilence becomes 256, one below
    // it -256.
    std::transform(samples, samples + count, m_wide.begin(),
                   [](uint8_t v) { return static_cast<int16_t>((v - kWaveSilence) * 256); });
    return AppendWide(m_wide.data(), count);
  }
  // Play blocks until the device has taken the samples, and this is what holds the renderer to the
  // speed of the sound.
  bool AppendWide(const int16_t* samples, size_t count) override { return m_player.Play(samples, count); }
  bool Finish() override { return true; }

 private:
  LessonPlayer& m_player;
  std::vector<int16_t> m_wide;
};

LessonPlayer::LessonPlayer(QObject* parent) : QObject(parent), m_buffer(std::make_unique<Buffer>()) {}

LessonPlayer::~LessonPlayer() {
  Stop();
}

// Stop joins the old thread before anything is reset, so the fields without a lock, such as
// m_written and m_unheard, belong to one thread at a time. The job is copied into the new thread
// and need not outlive this call.
void LessonPlayer::Start(const ExportJob& job) {
  Stop();
  m_stop = false;
  m_paused = false;
  m_done = false;
  m_heard = 0;
  m_total = 0;
  {
    std::lock_guard lock(m_mutex);
    m_text.clear();
  }
  m_thread = std::thread([this, job] { Run(job); });
}

// Only sets the flag and wakes the thread; the lesson's thread itself drops the device when it
// sees the flag.
void LessonPlayer::Pause() {
  m_paused = true;
  m_wake.notify_all();
}

void LessonPlayer::Resume() {
  m_paused = false;
  m_wake.notify_all();
}

// Returns only once the thread has ended, so it must not be called from that thread. Without a
// running lesson it does nothing more than set the flag.
void LessonPlayer::Stop() {
  m_stop = true;
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

std::string LessonPlayer::Text() const {
  std::lock_guard lock(m_mutex);
  return m_text;
}

// The body of the lesson's thread. Signals go out through queued calls, so they are emitted in the
// thread this object lives in.
void LessonPlayer::Run(ExportJob job) {
  ExportReport report;
  std::string said;
  // Messages are gathered line by line, to be shown as the reason if preparing fails.
  report.say = [&said](const std::string& text, bool) { said += (said.empty() ? "" : "\n") + text; };
  PreparedExport prepared;
  if (PrepareExport(job, report, prepared) != 0) {
    Fail(said.empty() ? "the lesson cannot be made" : said);
    return;
  }
  const ChapterPlan plan = PlanExport(job, prepared);
  {
    std::lock_guard lock(m_mutex);
    m_text = !prepared.generatedText.empty() ? prepared.generatedText
                                             : prepared.doc->Text().substr(prepared.doc->PlayPosition());
  }
  m_total = plan.TotalSamples();
  QMetaObject::invokeMethod(this, &LessonPlayer::prepared, Qt::QueuedConnection);
  m_written = 0;
  m_deviceBase = 0;
  m_unheard.clear();
  m_unheardAt = 0;
  LiveOutput output(*this);
  std::string error;
  // Rendering ends when the last block is handed over, not when it is heard, so Drain waits for
  // the rest before the device is closed.
  const bool rendered = RenderExport(job, prepared, plan, output, error) && Drain();
  CloseDevice();
  m_done = true;
  // A lesson stopped on purpose ends silently, with neither finished nor failed.
  if (m_stop) return;
  if (!rendered) {
    Fail(error.empty() ? "the sound device stopped" : error);
    return;
  }
  m_heard = m_total.load();
  QMetaObject::invokeMethod(this, &LessonPlayer::finished, Qt::QueuedConnection);
}

void LessonPlayer::Fail(const std::string& message) {
  m_done = true;
  const QString text = QString::fromStdString(message);
  // The lambda holds its own copy of the text, and Qt drops the call if this object is gone before
  // it is delivered.
  QMetaObject::invokeMethod(
      this, [this, text] { emit failed(text); }, Qt::QueuedConnection);
}

// True does not promise an open device: a pause during the replay closes it again. Callers
// therefore go round their loop and look at m_device once more.
bool LessonPlayer::OpenDevice() {
  m_device = CreateWaveOut(WaveWidth::kSixteenBit);
  if (!m_device || m_device->Open() != kWaveOutOk) {
    m_device.reset();
    return false;
  }
  m_device->SetListener([this] { m_wake.notify_all(); });
  uint64_t heard = 0;
  m_deviceHasClock = m_device->HeardSamples(heard);
  // A new device counts from 0, so the lesson's position is this base plus what the device has
  // played. With 30000 samples heard of 50000 written, the base is 30000 and 20000 are replayed;
  // at 5000 on the device's clock the lesson stands at 35000.
  m_deviceBase = m_heard;
  m_buffer->written = false;
  m_writtenAt = Clock::now();
  // What the last device was given and not heard plays first. A pause
  // meanwhile closes this one again: the next plays all of it.
  const std::vector<int16_t> replay(m_unheard.begin(), m_unheard.end());
  // The loop walks a copy, because waiting calls UpdateHeard, which erases from m_unheard.
  // Replayed samples are already in m_written and are not counted again.
  for (size_t at = 0; at < replay.size(); at += kBlockSamples) {
    if (!WaitForDevice()) {
      if (!m_paused || m_stop) return false;
      CloseDevice();
      return true;
    }
    if (!HandOver(replay.data() + at, std::min(kBlockSamples, replay.size() - at))) return false;
  }
  return true;
}

// The buffer must not be busy: the assignment may move the samples the device is still reading.
bool LessonPlayer::HandOver(const int16_t* samples, size_t count) {
  Buffer& buffer = *m_buffer;
  buffer.samples.assign(samples, samples + count);
  buffer.header.wide = buffer.samples.data();
  buffer.header.length = static_cast<uint32_t>(count);
  // Clears the done bit of the last round, so that Busy() does not take the new block for a
  // finished one.
  buffer.header.flags = 0;
  if (m_device->PrepareHeader(buffer.header) != kWaveOutOk || m_device->Write(buffer.header) != kWaveOutOk)
    return false;
  buffer.written = true;
  return true;
}

void LessonPlayer::CloseDevice() {
  if (!m_device) return;
  // The clock is read one last time while the device exists; otherwise sound already heard would
  // be replayed by the next one.
  UpdateHeard();
  m_device.reset();  // what it had queued goes with it
  m_buffer->written = false;
}

void LessonPlayer::UpdateHeard() {
  if (!m_device) return;
  uint64_t heard = 0;
  uint64_t lesson = m_heard;
  const uint64_t deviceWritten = m_written - m_deviceBase;
  if (m_deviceHasClock && m_device->HeardSamples(heard)) {
    lesson = m_deviceBase + std::min(heard, deviceWritten);
  } else {
    // Without a clock: the time since the device started, as far as written.
    const auto elapsed = std::chrono::duration<double>(Clock::now() - m_writtenAt).count();
    lesson = m_deviceBase + std::min(deviceWritten, static_cast<uint64_t>(elapsed * kWaveSampleRate));
  }
  // The position never runs backwards, even if a clock reading falls below an earlier one.
  lesson = std::max(lesson, m_heard.load());
  m_heard = lesson;
  // m_unheard begins at position m_unheardAt. With that at 30000 and the lesson at 35000, the
  // first 5000 samples are dropped; the inner min keeps the unsigned difference from wrapping.
  const uint64_t heardNow = std::min<uint64_t>(lesson - std::min(lesson, m_unheardAt), m_unheard.size());
  m_unheard.erase(m_unheard.begin(), m_unheard.begin() + static_cast<std::ptrdiff_t>(heardNow));
  m_unheardAt += heardNow;
}

bool LessonPlayer::Watch(ClockWatch& watch) {
  {
    std::unique_lock lock(m_mutex);
    // May wake early or for no reason, so nothing is concluded from the wake itself; callers test
    // their conditions again.
    m_wake.wait_for(lock, kPollInterval);
  }
  UpdateHeard();
  if (m_heard != watch.last) {
    watch = {m_heard, Clock::now()};
    return true;
  }
  return Clock::now() - watch.moved <= kStandsAtMost;
}

// Closing the device cuts its queued sound at once. What was not heard stays in m_unheard for
// OpenDevice to replay.
bool LessonPlayer::SitOutPause() {
  CloseDevice();
  std::unique_lock lock(m_mutex);
  m_wake.wait(lock, [this] { return !m_paused || m_stop; });
  return !m_stop;
}

// False can mean a stop, a pause or a clock that stands; callers look at m_paused to tell a pause
// from the end.
bool LessonPlayer::WaitForDevice() {
  ClockWatch watch{m_heard, Clock::now()};
  while (m_buffer->Busy()) {
    if (m_stop || m_paused || !Watch(watch)) return false;
  }
  return !m_stop;
}

// Each step that may wait goes back to the top, so stop, pause and the device are checked afresh.
// Only a block handed over moves at forward, so a pause neither skips nor repeats new samples.
bool LessonPlayer::Play(const int16_t* samples, size_t count) {
  size_t at = 0;
  while (at < count) {
    if (m_stop) return false;
    if (m_paused) {
      if (!SitOutPause()) return false;
      continue;
    }
    if (!m_device) {
      if (!OpenDevice()) return false;
      continue;
    }
    if (!WaitForDevice()) {
      if (m_paused) continue;
      return false;
    }
    const size_t block = std::min(kBlockSamples, count - at);
    if (!HandOver(samples + at, block)) return false;
    // Kept until the clock shows it as heard, in case a pause drops the device first.
    m_unheard.insert(m_unheard.end(), samples + at, samples + at + block);
    m_written += block;
    at += block;
  }
  return true;
}

bool LessonPlayer::Drain() {
  ClockWatch watch{m_heard, Clock::now()};
  while (m_heard < m_written) {
    if (m_stop) return false;
    if (m_paused) {
      if (!SitOutPause()) return false;
      // The watch starts afresh, or the length of the pause would count as a clock that stands.
      watch = {m_heard, Clock::now()};
      continue;
    }
    if (!m_device) {
      if (!OpenDevice()) return false;
      watch = {m_heard, Clock::now()};
      continue;
    }
    if (!Watch(watch)) return false;
  }
  return true;
}
