// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/main_frame.h"
#include "app/pellaton_view.h"
#include "app/send_loop.h"
#include "app/sorvane_app.h"
#include "platform/audio/recording_wave_out.h"
#include "platform/audio/wave_out.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "text/pellaton_doc.h"

// The real application, frame and view on the offscreen platform, with a
// recording audio device whose buffers finish only when the test says so,
// and the settings file in a temporary folder.
class FrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    ResetFirstSendFlagForTesting();
    SetWaveOutFactory([this] {
      auto device = std::make_unique<RecordingWaveOut>(/*completeAtOnce=*/false);
      m_device = device.get();
      return device;
    });
  }

  void TearDown() override {
    m_app.reset();
    SetWaveOutFactory({});
  }

  // Starts the program as with no file name (or with file), and waits until
  // its window is active.
  void Start(const std::string& file = {}) {
    m_app = std::make_unique<CSorvaneApp>();
    ASSERT_TRUE(m_app->InitInstance(file));
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    View()->setFocus();
  }

  // Ends the program as closing its window does: the frame goes, and with it
  // the settings are saved.
  void Quit() { m_app.reset(); }

  CMainFrame* Frame() const { return m_app->MainFrame(); }
  CPellatonView* View() const { return Frame()->GetActiveView(); }
  CPellatonDoc* Doc() const { return m_app->Document(); }

  std::string SettingsBytes() const { return TempDir::Read(m_config.File("Sorvane.ini")); }
  void WriteSettings(const std::string& bytes) const { m_config.Write("Sorvane.ini", bytes); }

  // Lets the frame's timer run until pred holds (at most two seconds).
  template <typename Pred>
  bool WaitFor(Pred pred) {
    return QTest::qWaitFor(pred, 2000);
  }

  TempDir m_config;
  TempDir m_files;
  MessageRecorder m_messages;
  RecordingWaveOut* m_device = nullptr;
  std::unique_ptr<CSorvaneApp> m_app;
};
