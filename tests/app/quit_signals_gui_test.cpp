// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "app/main_frame.h"
#include "app/sorvane_app.h"
#include "platform/audio/recording_wave_out.h"
#include "platform/audio/wave_out.h"
#include "res/command_ids.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

CMainFrame* RunningFrame() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* frame = qobject_cast<CMainFrame*>(widget); frame != nullptr && frame->isVisible()) return frame;
  }
  return nullptr;
}

// A quit by signal while a modal box or dialog is open: the whole run ends
// (the real RunSorvaneWindow, with its real boxes and dialogs) and the frame
// saves the settings on its way out.
struct QuitCase {
  const char* name;
  bool deviceFails;  // the sounder's "Error.." box opens during start-up
  int command;       // a command that opens a dialog once the window runs; 0 for none
  int signal;
  // What must be the open modal widget when the signal is sent.
  std::function<bool(QWidget*)> isOpen;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
  *os << c.name;
}

class QuitWithDialogOpen : public ::testing::TestWithParam<QuitCase> {
 protected:
  void TearDown() override {
    SetWaveOutFactory({});
    // The quit ended every event loop and leaves new ones ending at once
    // until the application's own loop runs again: run it once, so that the
    // next test's dialogs work.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }

  TempDir m_config;
  ScopedEnvironment m_xdg{"XDG_CONFIG_HOME", m_config.Path().string()};
};

TEST_P(QuitWithDialogOpen, EndsTheRunAndSavesTheSettings) {
  const QuitCase& c = GetParam();
  SetWaveOutFactory([&c] {
    auto device = std::make_unique<RecordingWaveOut>();
    if (c.deviceFails) device->openResult = kWaveOutNoDevice;
    return device;
  });
  bool commandSent = false;
  bool signalSent = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (signalSent) return;
    if (c.command != 0 && !commandSent && RunningFrame() != nullptr) {
      commandSent = true;
      // From a timer of its own: the dialog's loop runs inside that slot,
      // and a timer does not fire again while its slot runs.
      QTimer::singleShot(0, RunningFrame()->Action(c.command), &QAction::trigger);
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && c.isOpen(modal)) {
      signalSent = true;
      std::raise(c.signal);
    }
  });
  poll.start(20);
  // A run that does not end would hang the test: fail it after 20 s.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    ADD_FAILURE() << "the run did not end";
    std::abort();
  });
  guard.start(20000);

  EXPECT_EQ(RunSorvaneWindow(""), 0);
  EXPECT_TRUE(signalSent);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box is left open";
  // There was no settings file: the frame wrote the defaults (speed 7,
  // 800 Hz, letters and spaces) on its way out.
  EXPECT_EQ(TempDir::Read(m_config.File("Sorvane.ini")), std::string("\x07\x20\x03\x05", 4));
}

bool IsErrorBox(QWidget* widget) {
  auto* box = qobject_cast<QMessageBox*>(widget);
  return box != nullptr && box->text() == QStringLiteral("Error..");
}

bool IsDialog(QWidget* widget) {
  return qobject_cast<QDialog*>(widget) != nullptr && qobject_cast<QMessageBox*>(widget) == nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Quit, QuitWithDialogOpen,
    ::testing::Values(QuitCase{"no_device_box_at_start_sigterm", true, 0, SIGTERM, &IsErrorBox},
                      QuitCase{"settings_dialog_sigint", false, cmd::kSettings, SIGINT, &IsDialog},
                      QuitCase{"about_box_sighup", false, cmd::kAppAbout, SIGHUP, &IsDialog}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
