// SPDX-License-Identifier: GPL-3.0-or-later
// Sound comes back by itself: a sound server that is frozen at start, missing
// at start or lost while sending, with the real devices, the real window and
// its send loop, against a private server.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_frame.h"
#include "app/send_loop.h"
#include "app/sorvane_app.h"
#include "platform/audio/recording_wave_out.h"
#include "platform/audio/sdl_wave_out.h"
#include "platform/audio/wave_out.h"
#include "platform/ui/message_box.h"
#include "sound/morse_sound.h"
#include "support/private_sound_server.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "text/pellaton_doc.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Runs work on a thread of its own and waits for it, generously: work that
// does not end fails the test instead of hanging it (release, run then, lets
// it end).
template <typename T>
std::optional<T> UnlessItHangs(const std::function<T()>& work, const std::function<void()>& release) {
  auto result = std::async(std::launch::async, work);
  if (result.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return result.get();
  release();
  result.wait();
  return std::nullopt;
}

// The program's choice of device at start, without SORVANE_AUDIO or
// SDL_AUDIODRIVER, while the private server is frozen: the server accepts the
// connection and never answers, and SDL's own driver meets the same server.
class FrozenServerAtStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!m_server.Available()) GTEST_SKIP() << "no pulseaudio to start";
    m_server.Freeze();
  }
  void TearDown() override { SetWaveOutStopWaiting({}); }

  // Builds and opens the device as the sounder does; whether it is the SDL
  // device, or nothing when that did not end.
  std::optional<bool> ChooseAndOpen() {
    return UnlessItHangs<bool>(
        [] {
          const std::unique_ptr<WaveOut> device = CreateWaveOut();
          device->Open();  // SDL's start is given up on as well: no device
          return dynamic_cast<SdlWaveOut*>(device.get()) != nullptr;
        },
        [this] { m_server.Thaw(); });
  }

  ScopedEnvironment m_forced{"SORVANE_AUDIO", std::nullopt};
  ScopedEnvironment m_driver{"SDL_AUDIODRIVER", std::nullopt};
  PrivateSoundServer m_server;
};

TEST_F(FrozenServerAtStart, TheWaitsTimeOutAndTheProgramFallsBack) {
  const std::optional<bool> fellBack = ChooseAndOpen();
  ASSERT_TRUE(fellBack.has_value()) << "start-up waited for as long as the server was frozen";
  EXPECT_TRUE(*fellBack);
}

TEST_F(FrozenServerAtStart, AStopAskedForEndsEveryWaitAtOnce) {
  // As a quit signal during the wait does: the check answers true from some
  // moment on, and each wait looks once more and gives up, the sound-server
  // device's and SDL's (which does not start at all).
  const auto stopAt = Clock::now() + milliseconds(300);
  int looksAfterStop = 0;
  SetWaveOutStopWaiting([&] {
    if (Clock::now() < stopAt) return false;
    ++looksAfterStop;
    return true;
  });
  const std::optional<bool> fellBack = ChooseAndOpen();
  ASSERT_TRUE(fellBack.has_value());
  EXPECT_TRUE(*fellBack);
  EXPECT_GE(looksAfterStop, 1);
  EXPECT_LE(looksAfterStop, 3) << "a wait went on after it was asked to stop";
}

// The window with the sound-server device forced (SORVANE_AUDIO=pulse), the
// server missing, frozen or lost: the first write that fails opens
// "Error@Write", and once a server answers, sending goes on to the end of the
// text with that box still open. The box is replaced by a nested event loop,
// as the real box runs, which ends once everything was heard (or after 40 s).
struct ComeBackCase {
  const char* name;
  enum Server { kLostWhileSending, kMissingAtStart, kFrozenAtStart } server;
  std::vector<std::string> boxes;
};

void PrintTo(const ComeBackCase& c, std::ostream* os) {
  *os << c.name;
}

class SoundComesBack : public ::testing::TestWithParam<ComeBackCase> {
 protected:
  static constexpr char kText[] = "PARIS PARIS PARIS";
  // The last word, which plays well after the recorder has started.
  static constexpr uint32_t kLastWord = 12;

  void SetUp() override {
    if (!m_server.Available()) GTEST_SKIP() << "no pulseaudio to start";
    ResetFirstSendFlagForTesting();
    SetMessageBoxPresenter([this](const std::string&, const std::string& text) { OnBox(text); });
  }
  void TearDown() override {
    m_app.reset();
    SetMessageBoxPresenter({});
    if (m_comeBack.joinable()) m_comeBack.join();
  }

  CMainFrame* Frame() const { return m_app->MainFrame(); }
  CPellatonDoc* Doc() const { return m_app->Document(); }

  bool EverythingHeard() {
    uint64_t heard = 0;
    return Doc()->PlayPosition() == Doc()->TextLength() && Frame()->Sound().HeardSamples(heard) &&
           heard >= Frame()->Sound().SentSamples();
  }

  void OnBox(const std::string& text) {
    m_boxes.push_back(text);
    if (text != "Error@Write") return;
    m_comeBack = std::thread([this] {
      std::this_thread::sleep_for(milliseconds(300));
      if (GetParam().server == ComeBackCase::kFrozenAtStart) {
        m_server.Thaw();
      } else if (!m_server.Start()) {
        return;
      }
      m_recorder = std::make_unique<MonitorRecorder>();
      m_recorder->WaitUntilRecording();
    });
    QEventLoop box;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
      if (EverythingHeard()) box.quit();
    });
    poll.start(20);
    QTimer::singleShot(40000, &box, &QEventLoop::quit);
    box.exec();
    m_everythingHeardInBox = EverythingHeard();
    m_boxClosed = true;
  }

  // What the sounder renders for kText from character first on.
  std::vector<uint8_t> Rendered(uint32_t first) {
    auto device = std::make_unique<RecordingWaveOut>();
    RecordingWaveOut* recording = device.get();
    CMorseSound sound(std::move(device));
    sound.SetSpeed(Frame()->Sound().GetSpeed());
    sound.SetTone(Frame()->Sound().GetTone());
    std::vector<uint8_t> rendered;
    for (uint32_t i = 0; kText[i] != 0; ++i) {
      const size_t before = recording->Buffers().size();
      sound.SendChar(kText[i]);
      if (i < first || recording->Buffers().size() == before) continue;
      const auto& buffer = recording->Buffers().back();
      rendered.insert(rendered.end(), buffer.begin(), buffer.end());
    }
    return rendered;
  }

  TempDir m_config;
  ScopedEnvironment m_xdg{"XDG_CONFIG_HOME", m_config.Path().string()};
  ScopedEnvironment m_forced{"SORVANE_AUDIO", "pulse"};
  ScopedEnvironment m_driver{"SDL_AUDIODRIVER", std::nullopt};
  PrivateSoundServer m_server;
  std::unique_ptr<MonitorRecorder> m_recorder;  // written by m_comeBack until joined
  std::thread m_comeBack;
  std::unique_ptr<CSorvaneApp> m_app;
  std::vector<std::string> m_boxes;
  bool m_boxClosed = false;
  bool m_everythingHeardInBox = false;
};

TEST_P(SoundComesBack, SendingGoesOnWithTheErrorBoxStillOpen) {
  const ComeBackCase& c = GetParam();
  if (c.server == ComeBackCase::kMissingAtStart) m_server.Kill();
  if (c.server == ComeBackCase::kFrozenAtStart) m_server.Freeze();
  m_app = std::make_unique<CSorvaneApp>();
  ASSERT_TRUE(m_app->InitInstance(""));
  Frame()->Sound().SetSpeed(30);
  for (const char* ch = kText; *ch != 0; ++ch) Doc()->AppendChar(*ch);
  if (c.server == ComeBackCase::kLostWhileSending) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return Doc()->PlayPosition() >= 3; }, 10000));
    m_server.Kill();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxClosed; }, 60000)) << "no Error@Write box";
  m_comeBack.join();
  EXPECT_EQ(m_boxes, c.boxes);
  EXPECT_TRUE(m_everythingHeardInBox) << "sending stopped while the box was open";
  ASSERT_NE(m_recorder, nullptr) << "the server did not come back";
  std::this_thread::sleep_for(milliseconds(300));
  m_recorder->Stop();
  const std::vector<uint8_t> recording = m_recorder->Samples();
  const std::vector<uint8_t> lastWord = Rendered(kLastWord);
  EXPECT_NE(std::search(recording.begin(), recording.end(), lastWord.begin(), lastWord.end()),
            recording.end())
      << "the end of the text did not play whole";
}

INSTANTIATE_TEST_SUITE_P(
    Server, SoundComesBack,
    ::testing::Values(
        ComeBackCase{"lost_while_sending", ComeBackCase::kLostWhileSending, {"Error@Write"}},
        ComeBackCase{"missing_at_start", ComeBackCase::kMissingAtStart, {"Error..", "Error@Write"}},
        ComeBackCase{"frozen_at_start", ComeBackCase::kFrozenAtStart, {"Error..", "Error@Write"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
