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
// An export also ends on a reader that went away (sorvane --wav - | head),
// tidily: no temporary file, no progress line left.
constexpr int kExportEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

int g_signalSockets[2] = {-1, -1};
// Set by the handler, read by the user-interface thread.
std::atomic<bool> g_quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");
// The terminal descriptor whose progress line the export's handler wipes.
std::atomic<int> g_lineToClear{-1};

// The temporary file of a running export, for the signal handler: a name in
// an open folder. Written only while the handler's signals are blocked.
int g_folderOfFileToRemove = -1;
char g_fileToRemove[4096] = {};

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

namespace {

void RemoveFileAndExit(int signal) {
  // Through the folder's descriptor: the folder may have been moved since.
  if (g_folderOfFileToRemove >= 0 && g_fileToRemove[0] != '\0') {
    ::unlinkat(g_folderOfFileToRemove, g_fileToRemove, 0);
  }
  const int line = g_lineToClear.load();
  if (line >= 0) {
    static const char kClearLine[] = "\r\033[K";
    [[maybe_unused]] ssize_t ignored = ::write(line, kClearLine, sizeof kClearLine - 1);
  }
  ::_exit(128 + signal);
}

sigset_t ExportEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kExportEndSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void ExitOnTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = &RemoveFileAndExit;
  action.sa_mask = ExportEndSignals();
  for (int signal : kExportEndSignals) ::sigaction(signal, &action, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
}

void FinishDespiteStops() {
  // Setting a pending signal to SIG_IGN discards it.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_IGN);
}

void SetFileToRemoveOnSignal(int folder, const char* name) {
  TerminationSignalsHeld held;
  const char* text = name != nullptr && folder >= 0 ? name : "";
  // A name cut short could be another file: keep none rather than that.
  size_t length = std::strlen(text);
  if (length >= sizeof g_fileToRemove) length = 0;
  std::memcpy(g_fileToRemove, text, length);
  g_fileToRemove[length] = '\0';
  g_folderOfFileToRemove = length > 0 ? folder : -1;
}

TerminationSignalsHeld::TerminationSignalsHeld() {
  sigset_t blocked = ExportEndSignals();
  ::sigprocmask(SIG_BLOCK, &blocked, &m_previous);
}

TerminationSignalsHeld::~TerminationSignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &m_previous, nullptr);
}

void ClearLineOnSignal(int fd) {
  g_lineToClear.store(fd);
}
