// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/pulse_wave_out.h"
#include "platform/process/exit_status.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The server gets 16-bit samples: PipeWire's pulse service fills a stream
// that ran dry with zero bytes, which in 8-bit samples is the lowest level,
// not silence, and would thump at every pause. Each 8-bit sample maps to
// one 16-bit sample and back exactly.
constexpr pa_sample_spec kSampleSpec{PA_SAMPLE_S16NE, kWaveSampleRate, 1};
constexpr int64_t kFrameBytes = sizeof(int16_t);

int64_t Samples(int64_t bytes) {
  return bytes / kFrameBytes;
}
// While the stream is starting, its timing is asked for this often, so that
// the first character after a pause shows as soon as it sounds.
constexpr std::chrono::milliseconds kStartingRefresh{5};
// On PipeWire, while the graph clock learns the cycle (a run's first
// reports, and after the quantum changed), reports come this often: their
// steps are then one or two cycles, which tell the cycle, and their phases
// spread over it, so that the first letters are not drawn late.
constexpr std::chrono::milliseconds kLearningRefresh{10};
// A report made within this long of being asked for was made within a
// millisecond of reaching the server.
constexpr std::chrono::microseconds kPromptReport{2000};
// While Open waits for the server, it looks at the clock and the stop check
// this often.
constexpr std::chrono::milliseconds kWaitWake{20};
// A report said to be older than this is not believed.
constexpr pa_usec_t kMaxReportAge = PA_USEC_PER_SEC;

// When the server made a timing report, on the steady clock: the server's
// own time stamp when it shares this machine's clock, so that a report that
// waited for the device's thread to run does not hold the heard clock back
// by that wait; otherwise when the report arrived.
Clock::time_point ReportMade(const pa_timing_info& timing, Clock::time_point arrival) {
  if (!timing.synchronized_clocks) return arrival;
  timeval now{};
  pa_gettimeofday(&now);
  if (pa_timeval_cmp(&timing.timestamp, &now) > 0) return arrival;
  const pa_usec_t age = pa_timeval_diff(&now, &timing.timestamp);
  return age > kMaxReportAge ? arrival : arrival - std::chrono::microseconds(age);
}

pa_proplist* ProgramProperties() {
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sorvane");
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.sorvane.Sorvane");
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "org.sorvane.Sorvane");
  pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
  return properties;
}

// A one-shot timer on the device's thread, in wall-clock time as libpulse's
// time events without the real-time flag expect.
pa_time_event* StartTimer(pa_threaded_mainloop* mainloop, std::chrono::milliseconds delay,
                          pa_time_event_cb_t callback, void* userdata) {
  timeval when{};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, static_cast<pa_usec_t>(delay.count()) * PA_USEC_PER_MSEC);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
  return api->time_new(api, &when, callback, userdata);
}

void StopTimer(pa_threaded_mainloop* mainloop, pa_time_event*& timer) {
  if (timer == nullptr) return;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
  api->time_free(timer);
  timer = nullptr;
}

class Locked {
 public:
  explicit Locked(pa_threaded_mainloop* mainloop) : m_mainloop(mainloop) {
    pa_threaded_mainloop_lock(mainloop);
  }
  ~Locked() { pa_threaded_mainloop_unlock(m_mainloop); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pa_threaded_mainloop* m_mainloop;
};

// Either width plays; a header must only point at its samples.
bool LacksSamples(const WaveHeader& header) {
  return header.length > 0 && !HeaderWidth(header);
}

}  // namespace

PulseWaveOut::PulseWaveOut(bool reportOpenFailure) : m_reportOpenFailure(reportOpenFailure) {}

PulseWaveOut::~PulseWaveOut() {
  if (m_mainloop == nullptr) return;
  {
    Locked lock(m_mainloop);
    StopTimer(m_mainloop, m_reconnectTimer);
    m_listener = nullptr;
    Disconnect();
    m_link = Link::kClosed;
  }
  pa_threaded_mainloop_stop(m_mainloop);
  pa_threaded_mainloop_free(m_mainloop);
}

int PulseWaveOut::Open() {
  if (m_mainloop == nullptr) {
    m_mainloop = pa_threaded_mainloop_new();
    if (m_mainloop == nullptr) return kWaveOutNoDevice;
    pa_threaded_mainloop_set_name(m_mainloop, "sorvane-pulse");
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
      pa_threaded_mainloop_free(m_mainloop);
      m_mainloop = nullptr;
      return kWaveOutNoDevice;
    }
  }
  Locked lock(m_mainloop);
  if (m_link == Link::kReady) return kWaveOutOk;
  if (m_link != Link::kClosed) return kWaveOutNoDevice;
  m_link = Link::kConnecting;
  if (StartConnecting()) {
    // A server that accepts the connection and then never answers must not
    // hold up the program's start, nor keep it from being stopped: a timer
    // wakes the wait every slice to look at the clock and the stop check.
    pa_time_event* timer = StartTimer(
        m_mainloop, kWaitWake,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
          auto* device = static_cast<PulseWaveOut*>(self);
          timeval next{};
          pa_gettimeofday(&next);
          pa_timeval_add(&next, static_cast<pa_usec_t>(kWaitWake.count()) * PA_USEC_PER_MSEC);
          api->time_restart(event, &next);
          pa_threaded_mainloop_signal(device->m_mainloop, 0);
        },
        this);
    WaitForSoundSystem([this] { return m_link != Link::kConnecting; },
                       [this](std::chrono::milliseconds) { pa_threaded_mainloop_wait(m_mainloop); });
    StopTimer(m_mainloop, timer);
  }
  if (m_link == Link::kReady) return kWaveOutOk;
  Disconnect();
  if (!m_reportOpenFailure) {
    m_link = Link::kClosed;
    return kWaveOutNoDevice;
  }
  // The device is used all the same: it connects again every
  // kReconnectInterval, as after losing a server, and plays once one answers.
  const std::string why = m_link == Link::kConnecting ? "it did not answer" : ErrorText();
  std::fputs(ProgramMessage("no sound server (" + why + "); connecting when one starts").c_str(), stderr);
  m_link = Link::kLost;
  ScheduleReconnect();
  return kWaveOutNoDevice;
}

int PulseWaveOut::PrepareHeader(WaveHeader& header) {
  return LacksSamples(header) ? kWaveOutBadHeader : kWaveOutOk;
}

int PulseWaveOut::Write(WaveHeader& header) {
  if (LacksSamples(header)) return kWaveOutBadHeader;
  if (m_mainloop == nullptr) return kWaveOutNoDevice;
  Locked lock(m_mainloop);
  if (m_link == Link::kClosed || m_link == Link::kConnecting) return kWaveOutNoDevice;
  header.flags.fetch_and(~kWaveHeaderDone, std::memory_order_relaxed);
  if (m_link == Link::kReady) {
    WriteToServer(header);
    if (m_link == Link::kReady) return kWaveOutOk;
  }
  // No server: keep the buffer for the one that comes back, and say so once.
  m_kept = &header;
  if (m_failureReported) return kWaveOutOk;
  m_failureReported = true;
  return kWaveOutNoDevice;
}

bool PulseWaveOut::HeardSamples(uint64_t& heard) {
  if (m_mainloop == nullptr) {
    heard = m_written;
    return true;
  }
  Locked lock(m_mainloop);
  UpdateHeard();
  heard = m_heard;
  return true;
}

void PulseWaveOut::SetListener(std::function<void()> listener) {
  if (m_mainloop == nullptr) {
    m_listener = std::move(listener);
    return;
  }
  Locked lock(m_mainloop);
  m_listener = std::move(listener);
}

const char* PulseWaveOut::ErrorText() const {
  return pa_strerror(m_lastError);
}

int64_t PulseWaveOut::GraphCycle() {
  if (m_mainloop == nullptr) return 0;
  Locked lock(m_mainloop);
  return m_graphServer ? m_graphClock.Quantum() : 0;
}

// --- On the device's thread, under its lock ---------------------------------

bool PulseWaveOut::StartConnecting() {
  pa_proplist* properties = ProgramProperties();
  m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), "Sorvane", properties);
  pa_proplist_free(properties);
  if (m_context == nullptr) return false;
  pa_context_set_state_callback(m_context, &PulseWaveOut::OnContextState, this);
  // No autospawn: a server is used only when one is running, otherwise the
  // SDL device takes over.
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    m_lastError = pa_context_errno(m_context);
    return false;
  }
  return true;
}

void PulseWaveOut::OpenStream() {
  pa_proplist* properties = ProgramProperties();
  m_stream = pa_stream_new_with_proplist(m_context, "Morse", &kSampleSpec, nullptr, properties);
  pa_proplist_free(properties);
  if (m_stream == nullptr) {
    m_lastError = pa_context_errno(m_context);
    return;
  }
  pa_stream_set_state_callback(m_stream, &PulseWaveOut::OnStreamState, this);
  pa_stream_set_write_callback(m_stream, &PulseWaveOut::OnRequest, this);
  pa_stream_set_latency_update_callback(m_stream, &PulseWaveOut::OnTimingUpdate, this);
  pa_stream_set_underflow_callback(m_stream, &PulseWaveOut::OnUnderflow, this);
  // tlength is the queue depth: with the latency adjusted it counts the
  // sink's buffer too, about (depth - 2 requests) / 2 of it, instead of
  // whatever the sink likes (up to 2 s, all of which would still play after
  // the practice text changed). A prebuffer of one sample: after the queue ran dry the stream
  // waits for data instead of moving its read index on through the silence,
  // which would drop the start of the next buffer, and starts again as soon
  // as any arrives.
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<uint32_t>(-1);
  attributes.tlength = kQueueDepthSamples * kFrameBytes;
  attributes.prebuf = kFrameBytes;
  attributes.minreq = kMinRequestSamples * kFrameBytes;
  attributes.fragsize = static_cast<uint32_t>(-1);
  if (pa_stream_connect_playback(m_stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) <
      0) {
    m_lastError = pa_context_errno(m_context);
  }
}

void PulseWaveOut::Disconnect() {
  if (m_stream != nullptr) {
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY) pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
  }
  if (m_context != nullptr) {
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
  }
  StopTimer(m_mainloop, m_reportTimer);
  m_haveReport = false;
  m_reportedPlaying = false;
  m_reportedReadIndex = 0;
  m_graphServer = false;
  m_graphClock.Reset();
  m_reportPending = false;
  m_reportedHeard = 0;
  m_serverWritten = 0;
  m_leads.clear();
  m_leadsPassed = 0;
}

void PulseWaveOut::UpdateHeard() {
  if (!m_haveReport) return;
  uint64_t serverHeard = 0;
  if (m_link == Link::kReady) {
    serverHeard = ServerHeardSamples();
  } else if (m_link == Link::kLost && m_lostTaken > 0) {
    // PipeWire's graph plays on what the lost service had taken.
    serverHeard = std::min(ServerHeardSamples(), m_lostTaken);
  } else {
    return;
  }
  const uint64_t candidate = m_streamBase + CallerSamples(serverHeard);
  m_heard = std::max(m_heard, std::min(candidate, m_written));
  ForgetLeadsBefore(serverHeard);
  ForgetHeardBuffers(m_heard);
}

void PulseWaveOut::LoseServer() {
  // What the server had played when it went is known from its last report,
  // moved on to now at most (the clock goes no further than that past a
  // report): the characters it proves heard stay shown, the rest is kept
  // to be played again from the first character not heard.
  UpdateHeard();
  // PipeWire's PulseAudio service hands what it takes to the graph, which
  // plays on if only the service went: what it had taken by its last report,
  // and at least a cycle ahead of the clock by now, is heard yet and not
  // played again. (If the graph went too, that much is lost.)
  m_lostTaken = 0;
  if (m_graphServer && m_haveReport) {
    const uint64_t ahead = ServerHeardSamples() + static_cast<uint64_t>(m_graphClock.Quantum());
    m_lostTaken = std::min(std::max(static_cast<uint64_t>(std::max<int64_t>(m_reportedReadIndex, 0)), ahead),
                           m_serverWritten);
    ForgetHeardBuffers(m_streamBase + CallerSamples(m_lostTaken));
  }
  m_link = Link::kLost;
  std::fputs(
      ProgramMessage("lost the sound server (" + std::string(ErrorText()) + "); connecting again").c_str(),
      stderr);
  // The buffer waiting for its done bit is released, so that the next Write
  // tells the caller.
  if (m_waiting != nullptr) {
    SetDone(*m_waiting);
    m_waiting = nullptr;
  }
  ScheduleReconnect();
}

void PulseWaveOut::ScheduleReconnect() {
  if (m_reconnectTimer != nullptr) return;
  m_reconnectTimer = StartTimer(
      m_mainloop, kReconnectInterval,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* device = static_cast<PulseWaveOut*>(self);
        StopTimer(device->m_mainloop, device->m_reconnectTimer);
        // The last of what the lost graph played, before its clock goes.
        device->UpdateHeard();
        device->m_lostTaken = 0;
        device->Disconnect();
        if (!device->StartConnecting()) device->ScheduleReconnect();
      },
      this);
}

bool PulseWaveOut::QueueSamples(const int16_t* samples, size_t count) {
  if (count == 0) return true;
  // On PipeWire the clock may trail by two cycles: a stream that close to
  // its end is taken to have run dry.
  const uint64_t margin =
      kDrySamples + (m_graphServer ? 2 * static_cast<uint64_t>(m_graphClock.Quantum()) : 0);
  // Before the stream's first report it is not dry: it starts with what was
  // written.
  const bool dry = m_serverWritten == 0 || (m_haveReport && ServerHeardSamples() + margin >= m_serverWritten);
  // The clock of a stream that stood starts again with its next report.
  if (dry) m_graphClock.Restart();
  // PipeWire's sink does not rewind: it needs no lead.
  if (dry && !m_graphServer) {
    static const std::vector<int16_t> lead(kRestartLeadSamples, 0);
    if (WriteSamples(lead.data(), lead.size())) {
      m_leads.emplace_back(m_serverWritten, kRestartLeadSamples);
      m_serverWritten += kRestartLeadSamples;
    }
  }
  if (!WriteSamples(samples, count)) {
    m_lastError = pa_context_errno(m_context);
    LoseServer();
    return false;
  }
  m_serverWritten += count;
  return true;
}

void PulseWaveOut::WriteToServer(WaveHeader& header) {
  std::vector<int16_t> samples = WideSamples(header);
  if (!QueueSamples(samples.data(), samples.size())) return;
  // libpulse has copied the samples; the done bit now only paces the caller.
  // A copy stays until it has been heard to its end, to be played again on
  // the next server if this one goes before that.
  if (!samples.empty()) m_unheard.emplace_back(m_written, std::move(samples));
  m_written += header.length;
  m_waiting = &header;
  ReleaseIfRequested();
  // A stream that had run dry starts again with this buffer: learn when.
  if (!m_reportedPlaying) RequestTimingUpdate();
  ScheduleTimingUpdate();
}

std::vector<int16_t> PulseWaveOut::WideSamples(const WaveHeader& header) {
  if (header.length == 0) return {};
  if (header.wide != nullptr) return {header.wide, header.wide + header.length};
  std::vector<int16_t> samples(header.length);
  std::transform(header.data, header.data + header.length, samples.begin(), WidenSample);
  return samples;
}

bool PulseWaveOut::WriteSamples(const int16_t* samples, size_t count) {
  return pa_stream_write(m_stream, samples, count * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

void PulseWaveOut::ReleaseIfRequested() {
  // The server asks for more (the write callback, and a writable size above
  // zero) only while less than the queue depth is queued.
  if (m_waiting == nullptr || m_stream == nullptr || pa_stream_writable_size(m_stream) == 0) return;
  SetDone(*std::exchange(m_waiting, nullptr));
}

void PulseWaveOut::ForgetHeardBuffers(uint64_t heard) {
  // A buffer played to its end is never played again; one cut short is, whole.
  while (!m_unheard.empty() && m_unheard.front().first + m_unheard.front().second.size() <= heard) {
    m_unheard.pop_front();
  }
}

void PulseWaveOut::Replay() {
  // What the old server was given but never proved played goes first, from
  // the first character not heard to its end; the new stream's positions
  // count from there, so that each character shows when it is heard on it.
  m_streamBase = m_unheard.empty() ? m_written : m_unheard.front().first;
  for (const auto& [first, samples] : m_unheard) {
    if (!QueueSamples(samples.data(), samples.size())) return;
  }
  if (!m_unheard.empty()) {
    RequestTimingUpdate();
    ScheduleTimingUpdate();
  }
}

void PulseWaveOut::SetDone(WaveHeader& header) {
  // Release: the caller may rewrite the samples once it sees the bit.
  header.flags.fetch_or(kWaveHeaderDone, std::memory_order_release);
  if (m_listener) m_listener();
}

void PulseWaveOut::RequestTimingUpdate() {
  if (m_stream == nullptr || m_reportPending) return;
  pa_operation* operation = pa_stream_update_timing_info(
      m_stream,
      [](pa_stream*, int, void* self) {
        auto* device = static_cast<PulseWaveOut*>(self);
        device->m_reportPending = false;
        device->ScheduleTimingUpdate();
      },
      this);
  if (operation == nullptr) return;
  pa_operation_unref(operation);
  m_reportPending = true;
  m_reportAsked = Clock::now();
}

bool PulseWaveOut::Drained() const {
  // The server has taken everything written, and its clock says it has all
  // been heard (the sink plays its own latency's worth after taking it).
  return m_haveReport && m_reportedReadIndex >= static_cast<int64_t>(m_serverWritten) &&
         ServerHeardSamples() >= m_serverWritten;
}

void PulseWaveOut::ScheduleTimingUpdate() {
  if (m_link != Link::kReady || m_stream == nullptr || m_serverWritten == 0 || Drained()) {
    StopTimer(m_mainloop, m_reportTimer);
    return;
  }
  // A report on its way sets the next timer when it comes; so does a timer
  // that is set.
  if (m_reportPending || m_reportTimer != nullptr) return;
  const bool learning = m_graphServer && m_reportedPlaying && m_graphClock.Learning();
  const std::chrono::milliseconds delay = !m_reportedPlaying ? kStartingRefresh
                                          : learning         ? kLearningRefresh
                                                             : kTimingRefresh;
  m_reportTimer = StartTimer(
      m_mainloop, delay,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* device = static_cast<PulseWaveOut*>(self);
        StopTimer(device->m_mainloop, device->m_reportTimer);
        device->RequestTimingUpdate();
        // A request that could not be made (the stream going) asks again.
        if (!device->m_reportPending) device->ScheduleTimingUpdate();
      },
      this);
}

uint64_t PulseWaveOut::ServerHeardSamples() const {
  if (!m_haveReport) return 0;
  int64_t heard = m_reportedHeard;
  // A server that stopped answering may have stopped playing: the clock
  // goes on from its last report only so far.
  const Clock::time_point now = std::min(Clock::now(), m_reportMade + kReportOverdue);
  if (m_graphServer) {
    heard = m_graphClock.Heard(now);
  } else if (m_reportedPlaying) {
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - m_reportMade);
    heard += since.count() * kWaveSampleRate / 1000000;
  }
  return std::min(static_cast<uint64_t>(std::max<int64_t>(heard, 0)), m_serverWritten);
}

uint64_t PulseWaveOut::CallerSamples(uint64_t serverSamples) const {
  uint64_t caller = serverSamples - std::min(serverSamples, m_leadsPassed);
  for (const auto& [position, length] : m_leads) {
    if (serverSamples <= position) break;
    caller -= std::min<uint64_t>(serverSamples - position, length);
  }
  return caller;
}

void PulseWaveOut::ForgetLeadsBefore(uint64_t serverSamples) {
  auto passed = m_leads.begin();
  while (passed != m_leads.end() && passed->first + passed->second <= serverSamples) {
    m_leadsPassed += passed->second;
    ++passed;
  }
  m_leads.erase(m_leads.begin(), passed);
}

void PulseWaveOut::PadLeftover(int64_t underflowAt) {
  const int64_t leftover = static_cast<int64_t>(m_serverWritten) - underflowAt;
  const int64_t quantum = m_graphClock.Quantum();
  if (leftover <= 0 || leftover >= quantum) return;
  const std::vector<int16_t> pad(static_cast<size_t>(quantum - leftover), 0);
  if (!WriteSamples(pad.data(), pad.size())) return;
  m_leads.emplace_back(m_serverWritten, static_cast<uint32_t>(pad.size()));
  m_serverWritten += pad.size();
}

// --- libpulse's callbacks --------------------------------------------------

void PulseWaveOut::OnUnderflow(pa_stream* stream, void* self) {
  auto* device = static_cast<PulseWaveOut*>(self);
  const int64_t index = pa_stream_get_underflow_index(stream);
  if (index < 0) return;
  const int64_t at = Samples(index);
  device->m_reportedHeard = std::max(device->m_reportedHeard, at);
  device->m_reportedReadIndex = std::max(device->m_reportedReadIndex, at);
  device->m_reportedPlaying = false;
  device->m_reportMade = Clock::now();
  device->m_haveReport = true;
  if (device->m_graphServer) {
    device->m_graphClock.NoteStopped(at);
    device->PadLeftover(at);
  }
  device->ScheduleTimingUpdate();
}

void PulseWaveOut::OnContextState(pa_context* context, void* self) {
  auto* device = static_cast<PulseWaveOut*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      // Answered before the stream is ready: requests are served in order.
      if (pa_operation* operation = pa_context_get_server_info(context, &PulseWaveOut::OnServerInfo, self)) {
        pa_operation_unref(operation);
      }
      device->OpenStream();
      if (device->m_stream == nullptr) device->OnStreamState(nullptr, self);
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      device->m_lastError = pa_context_errno(context);
      device->OnStreamState(nullptr, self);
      break;
    default:
      break;
  }
}

void PulseWaveOut::OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* self) {
  auto* device = static_cast<PulseWaveOut*>(self);
  device->m_graphServer = info != nullptr && info->server_name != nullptr &&
                          std::string_view(info->server_name).find("PipeWire") != std::string_view::npos;
  // PipeWire's pulse service gives the graph's rate as the default.
  if (device->m_graphServer) device->m_graphClock.SetGraphRate(info->sample_spec.rate);
}

void PulseWaveOut::OnStreamState(pa_stream* stream, void* self) {
  auto* device = static_cast<PulseWaveOut*>(self);
  const pa_stream_state_t state = stream != nullptr ? pa_stream_get_state(stream) : PA_STREAM_FAILED;
  if (state == PA_STREAM_READY) {
    if (device->m_link == Link::kLost) {
      // A server answers again: the kept buffer plays first, on a stream
      // whose positions count from here.
      device->m_link = Link::kReady;
      device->m_failureReported = false;
      device->Replay();
      if (device->m_kept != nullptr) {
        WaveHeader* kept = std::exchange(device->m_kept, nullptr);
        device->WriteToServer(*kept);
      }
    } else {
      device->m_link = Link::kReady;
    }
  } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    if (stream != nullptr) device->m_lastError = pa_context_errno(pa_stream_get_context(stream));
    switch (device->m_link) {
      case Link::kReady:
        device->LoseServer();
        break;
      case Link::kLost:
        device->ScheduleReconnect();
        break;
      case Link::kConnecting:
        device->m_link = Link::kClosed;
        break;
      case Link::kClosed:
        break;
    }
  }
  pa_threaded_mainloop_signal(device->m_mainloop, 0);
}

void PulseWaveOut::OnRequest(pa_stream* /*stream*/, size_t /*bytes*/, void* self) {
  static_cast<PulseWaveOut*>(self)->ReleaseIfRequested();
}

void PulseWaveOut::OnTimingUpdate(pa_stream* stream, void* self) {
  auto* device = static_cast<PulseWaveOut*>(self);
  const pa_timing_info* timing = pa_stream_get_timing_info(stream);
  if (timing == nullptr || timing->read_index_corrupt) return;
  // The read index is what the sink has taken; it has yet to play its own
  // latency's worth of that. Both were taken at one instant at the server.
  const auto sinkSamples = static_cast<int64_t>(timing->sink_usec * kWaveSampleRate / PA_USEC_PER_SEC);
  const bool wasPlaying = device->m_reportedPlaying;
  device->m_reportedPlaying = timing->playing != 0;
  // A stream that ran dry has played all it had, whatever the sink's
  // latency says.
  const int64_t readIndex = Samples(timing->read_index);
  const bool dry = !device->m_reportedPlaying && timing->read_index >= timing->write_index;
  device->m_reportedHeard = dry ? readIndex : readIndex - sinkSamples;
  device->m_reportedReadIndex = readIndex;
  device->m_reportMade = ReportMade(*timing, Clock::now());
  device->m_haveReport = true;
  if (device->m_graphServer) {
    const bool prompt = device->m_reportMade - device->m_reportAsked <= kPromptReport;
    device->m_graphClock.NoteReport(readIndex, device->m_reportedPlaying, device->m_reportMade, prompt);
  }
  // The heard clock runs from here: what was predicted from it while it
  // stood can now be predicted for real.
  if (!wasPlaying && device->m_reportedPlaying && device->m_listener) device->m_listener();
}
