// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/quit_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// The signals a terminal or a session ends a program with.
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_signalSockets[2] = {-1, -1};
// Set by the handler, read by the user-interface thread.
std::atomic<bool> g_quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");
// Only async-signal-safe work here: one byte into the socket, which the
// event loop reads on the user-interface thread.
void OnSignal(int /*signal*/) {
  g_quitRequested.store(true);
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(g_signalSockets[0], &byte, 1);
}

// A box or dialog runs an event loop of its own inside the main one (or,
// when the sounder's "Error.." box shows at start-up, before it): cancel
// those as their close box would, then end every loop. QCoreApplication::exit
// also makes every loop started later return at once, so the frame's
// destruction and the settings save cannot be held up by a new box.
void EndEveryEventLoop() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != nullptr && dialog->isVisible()) dialog->reject();
  }
  QCoreApplication::exit(0);
}

}  // namespace

bool QuitRequested() {
  return g_quitRequested.load();
}

bool QuitOnTerminationSignals() {
  g_quitRequested.store(false);  // a new run
  if (g_signalSockets[0] >= 0) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0) return false;
  auto* notifier =
      new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = ::read(g_signalSockets[1], &byte, 1);
    EndEveryEventLoop();
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kTerminationSignals) {
    if (::sigaction(signal, &action, nullptr) != 0) return false;
  }
  return true;
}
