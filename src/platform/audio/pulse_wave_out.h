// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/audio/graph_clock.h"
#include "platform/audio/wave_out.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

// WaveOut on a sound server through libpulse: PulseAudio, or PipeWire through
// its PulseAudio service. The queue sits at the server, where a real-time
// thread plays it, so the program may stall for a while without the listener
// hearing it. The measurements behind the depth, the request and the clock
// are in docs/performance.md ("The sound-server device").
//
// Depth: every written buffer goes to the server's queue whole (up to 4.4 s
// of one character at speed 5). Its done bit is set as soon as less than
// kQueueDepthSamples of the stream is still queued at the server, the rest
// of this buffer included, so a stall of the program shorter than the depth
// less one minimum request (300 ms; 275 ms on PipeWire, whose pulse service
// keeps the sink's share apart) is not heard. A shallower queue or a larger
// request shortens that margin; a deeper queue keeps more of the old text
// playing after the text changes. The server asks for more only when a
// minimum request has been played, which is when the device's thread wakes:
// four times a second while sending. The depth counts the sink's own buffer
// too: (depth - 2 requests) / 2 = 25 ms of it.
//
// Silence: when nothing is queued the server plays silence of its own and
// the stream waits, ready, so a buffer written then starts at once and none
// of it is clipped. PulseAudio's sink has rendered silence ahead and rewinds
// to play it, so such a buffer gets kRestartLeadSamples of silence first.
// PipeWire's pulse service does not rewind, but plays a stream only a whole
// graph cycle at a time: when it runs dry, what is left of the last buffer
// is padded to a cycle so that it plays now and does not hold back the next.
//
// Heard clock: from the server's timing reports (its read index less the
// sink's latency, both taken at one instant), moved on by the time since the
// server made the report (its time stamp, on the clock the server and the
// program share) while the stream plays, never past what was written: a
// report that waited for the device's thread to run is not taken for a
// newer one, which would hold the clock back. The device's thread asks for
// a report kTimingRefresh after the last one while sound is queued, at once
// after a buffer that restarted the stream and then every few milliseconds
// until the server says it plays (when the listener hears of it, so that
// the view sets its timers from a running clock); once the server has
// played everything written it asks for none, and the thread sleeps until
// the next Write. The server's own interpolation is not used: it smooths over
// the stream's stops and starts and may run ahead. PipeWire's read index runs
// ahead by one to two graph cycles, which it does not report as latency; the
// clock allows for them (see GraphClock). The view draws a letter only once
// it is heard, but for a stand of PipeWire's graph, which the clock learns of
// only from the next report.
//
// Losing the server: if the server dies or restarts, the next Write fails
// once (the caller tells the user), and its buffer is kept: the device
// connects again every kReconnectInterval. What the lost server played is
// what its last timing report proves, moved on to the moment it went (no
// further than kReportOverdue past the report: a server that stood before it
// died may have played nothing since); the heard clock stops there, so the
// view shows no character the listener did not hear. The device keeps a
// copy of every buffer until it has been heard to its end, and once a
// server answers it plays again, first, each buffer not heard to its end
// (from the character the loss cut short, whole, or else the first one not
// heard: none is lost, and none but the cut one is heard twice), then the
// kept buffer; only then is its done bit set. The clock of the new stream
// counts from the first of them, so each character not yet shown shows when
// it is heard there. PipeWire's graph plays on what its PulseAudio service
// had taken when the service alone goes: at least its last report's read
// index, and a cycle ahead of the clock by then; that much counts as heard
// once the clock gets there. A device that found no server when it opened
// does the same: it connects when one starts. No call waits for the server
// longer than kWaveOutOpenTimeout (Open, which also stops when
// WaveOutStopWaiting says so); a server that is reached but does not answer
// counts as none.
//
// Samples: the device takes buffers of both widths, mixed on one stream as
// they come. The server stream is 16-bit; 8-bit samples are widened as they
// are written (exactly: silence 128 is 0), and the device keeps everything
// it holds, its copies for a new server, its leads and pads, in 16 bits.
//
// All calls come from one thread; libpulse's callbacks run on the device's
// own thread, under its lock.
class PulseWaveOut final : public WaveOut {
 public:
  static constexpr uint32_t kQueueDepthSamples = kWaveSampleRate * 550 / 1000;
  static constexpr uint32_t kMinRequestSamples = kWaveSampleRate * 250 / 1000;
  // Silence put before a buffer that restarts a stream that ran dry: the
  // sink, which had gone on rendering silence ahead, rewinds to play the new
  // buffer at once, and what it had already rendered of that span may be
  // lost; so it is silence.
  static constexpr uint32_t kRestartLeadSamples = kWaveSampleRate * 30 / 1000;
  // A stream with less than this queued is taken to have run dry.
  static constexpr uint32_t kDrySamples = kWaveSampleRate * 10 / 1000;
  static constexpr std::chrono::milliseconds kTimingRefresh{100};
  // The heard clock goes on from the last report no further than this: a
  // server that stopped answering may have stopped playing.
  static constexpr std::chrono::milliseconds kReportOverdue{300};
  static constexpr std::chrono::milliseconds kReconnectInterval{500};

  // A failed Open (with reportOpenFailure; without, the device is a probe for
  // whether a server answers) and a lost server say why on stderr: the
  // sounder's box says only "Error.." or "Error@Write".
  explicit PulseWaveOut(bool reportOpenFailure = true);
  // Disconnects; what is still queued at the server is dropped.
  ~PulseWaveOut() override;
  PulseWaveOut(const PulseWaveOut&) = delete;
  PulseWaveOut& operator=(const PulseWaveOut&) = delete;

  // Connects to the server (PULSE_SERVER or the user's) and opens a stream on
  // its default sink. Returns 0, or kWaveOutNoDevice when no server answers
  // within kWaveOutOpenTimeout; then, unless the device is a probe, it goes
  // on connecting in the background, as after losing a server. A second
  // call after success returns 0 at once.
  int Open() override;
  int PrepareHeader(WaveHeader& header) override;
  int Write(WaveHeader& header) override;
  bool HeardSamples(uint64_t& heard) override;
  void SetListener(std::function<void()> listener) override;

  // The server's or the connection's last error, for a message on stderr.
  const char* ErrorText() const;
  // The graph cycle the heard clock takes on PipeWire, in samples (the
  // last it learnt); 0 on a server without a graph. For the tests.
  int64_t GraphCycle();

 private:
  enum class Link { kClosed, kConnecting, kReady, kLost };

  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnRequest(pa_stream* stream, size_t bytes, void* self);
  static void OnTimingUpdate(pa_stream* stream, void* self);
  static void OnServerInfo(pa_context* context, const struct pa_server_info* info, void* self);
  static void OnUnderflow(pa_stream* stream, void* self);
  static void OnReconnectTimer(struct pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                               void* self);

  // These run with the device's lock held.
  bool StartConnecting();
  void OpenStream();
  void Disconnect();
  void LoseServer();
  void ScheduleReconnect();
  void WriteToServer(WaveHeader& header);
  // Queues samples at the server, after a lead of silence where the stream
  // ran dry; false when the server is lost.
  bool QueueSamples(const int16_t* samples, size_t count);
  // The header's samples in 16 bits, whichever width they came in.
  static std::vector<int16_t> WideSamples(const WaveHeader& header);
  // On a new server: queues what the last one never proved played.
  void Replay();
  // Takes the heard clock's answer, and lets go of the copies of buffers
  // heard to their end.
  void UpdateHeard();
  void ForgetHeardBuffers(uint64_t heard);
  // Writes samples to the stream; false on failure.
  bool WriteSamples(const int16_t* samples, size_t count);
  void ReleaseIfRequested();
  void SetDone(WaveHeader& header);
  void RequestTimingUpdate();
  // Sets the timer for the next timing report while sound is queued, and
  // stops it once everything written has been heard.
  void ScheduleTimingUpdate();
  bool Drained() const;
  // The server stream's heard position, from the last report.
  uint64_t ServerHeardSamples() const;
  // The caller's samples among the server stream's first serverSamples (the
  // restart leads and pads are the device's own).
  uint64_t CallerSamples(uint64_t serverSamples) const;
  void ForgetLeadsBefore(uint64_t serverSamples);
  // PipeWire's pulse service plays a stream only a whole graph cycle at a
  // time: what is left when it runs dry (the end of the last character, a
  // mark's end at high speeds) would wait for the next character and hold
  // it back. Silence up to a cycle lets it play now.
  void PadLeftover(int64_t underflowAt);

  pa_threaded_mainloop* m_mainloop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  pa_time_event* m_reconnectTimer = nullptr;
  pa_time_event* m_reportTimer = nullptr;
  std::function<void()> m_listener;
  Link m_link = Link::kClosed;
  bool m_reportOpenFailure;
  int m_lastError = 0;
  bool m_failureReported = false;

  // The buffer written last while its done bit is clear, and a buffer kept
  // from a failed Write until a server answers again.
  WaveHeader* m_waiting = nullptr;
  WaveHeader* m_kept = nullptr;
  // Copies of the buffers written that have not been heard to their end,
  // each with its first sample's position in the stream.
  std::deque<std::pair<uint64_t, std::vector<int16_t>>> m_unheard;
  // A lost PipeWire service: how much of its stream it had taken, which its
  // graph plays on.
  uint64_t m_lostTaken = 0;

  // The stream in samples: written in all, written before the current
  // server stream began, and heard (the clock's last answer).
  uint64_t m_written = 0;
  uint64_t m_streamBase = 0;
  uint64_t m_heard = 0;
  // The server stream: samples written to it, restart leads included, and
  // where each lead lies in it (position, length).
  uint64_t m_serverWritten = 0;
  std::vector<std::pair<uint64_t, uint32_t>> m_leads;
  // The length of the leads already heard, no longer listed.
  uint64_t m_leadsPassed = 0;
  // The last timing report: the stream's heard position then, whether it was
  // playing, and when the server made it.
  int64_t m_reportedHeard = 0;
  int64_t m_reportedReadIndex = 0;
  bool m_reportedPlaying = false;
  bool m_haveReport = false;
  std::chrono::steady_clock::time_point m_reportMade{};
  std::chrono::steady_clock::time_point m_reportAsked{};
  bool m_reportPending = false;

  // On PipeWire's pulse service the heard position comes from the graph's
  // clock instead.
  bool m_graphServer = false;
  GraphClock m_graphClock;
};
