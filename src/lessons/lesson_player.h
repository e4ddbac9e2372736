// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/export_job.h"

class WaveOut;

// Plays a lesson live: its export job rendered as a file of 16-bit samples
// would be (soft edges, Farnsworth, noise, lead-in), through the sound
// device, from a thread of its own, so that the window stays responsive. The
// render thread owns the device and makes every call to it; the window only
// sets what the thread should do and reads its clock.
//
// Pause stops the sound at once: the device, and what it had queued, goes;
// Resume opens a device again and plays on from the first sample not heard.
class LessonPlayer : public QObject {
  Q_OBJECT

 public:
  explicit LessonPlayer(QObject* parent = nullptr);
  // Stops the lesson, if one plays, and waits for its thread.
  ~LessonPlayer() override;
  LessonPlayer(const LessonPlayer&) = delete;
  LessonPlayer& operator=(const LessonPlayer&) = delete;

  // Starts job in the background; a lesson that still plays is stopped
  // first. prepared() follows once its text is made, then finished() when
  // the last sample has been heard, or failed() with the reason.
  void Start(const ExportJob& job);
  void Pause();
  void Resume();
  // Ends the lesson at once; no signal follows.
  void Stop();

  bool Running() const { return m_thread.joinable() && !m_done; }
  bool Paused() const { return m_paused; }
  // The lesson heard so far and its whole length, in samples at 44,100 a
  // second (0 until prepared()).
  uint64_t HeardSamples() const { return m_heard; }
  uint64_t TotalSamples() const { return m_total; }
  // The text sent, as its answer key would hold it, once prepared().
  std::string Text() const;

 signals:
  void prepared();
  void finished();
  void failed(const QString& message);

 private:
  friend class LiveOutput;

  void Run(ExportJob job);
  // Hands samples to the device, waiting while it holds enough and while
  // paused; false once stopped or when the device failed.
  bool Play(const int16_t* samples, size_t count);
  // Waits until all written has been heard; false when stopped first.
  bool Drain();
  // Opens a device and plays first what the last one was given and not
  // heard; false when none opens or it failed.
  bool OpenDevice();
  void CloseDevice();
  // Writes count samples as the next buffer; false when the device failed.
  bool HandOver(const int16_t* samples, size_t count);
  // Blocks until the device wants the next buffer; false once stopped or
  // paused, or when its clock stood too long.
  bool WaitForDevice();
  // The heard clock as last seen moving.
  struct ClockWatch {
    uint64_t last;
    std::chrono::steady_clock::time_point moved;
  };
  // Waits a little for the device, then looks at its clock; false when it
  // has stood too long while sound was queued.
  bool Watch(ClockWatch& watch);
  // Closes the device and waits for Resume; false when stopped instead.
  bool SitOutPause();
  void UpdateHeard();
  void Fail(const std::string& message);

  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_paused{false};
  std::atomic<bool> m_done{false};
  std::atomic<uint64_t> m_heard{0};
  std::atomic<uint64_t> m_total{0};
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::string m_text;

  // The render thread's own.
  std::unique_ptr<WaveOut> m_device;
  struct Buffer;
  std::unique_ptr<Buffer> m_buffer;
  bool m_deviceHasClock = false;
  // The lesson's samples that have gone to the device but are not known to
  // have been heard, from m_unheardAt: played again after a pause.
  std::deque<int16_t> m_unheard;
  uint64_t m_unheardAt = 0;
  uint64_t m_written = 0;     // the lesson's samples handed to devices
  uint64_t m_deviceBase = 0;  // the lesson's sample the device's stream starts with
  std::chrono::steady_clock::time_point m_writtenAt{};
};
