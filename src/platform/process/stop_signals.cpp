// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/stop_signals.h"

#include "platform/process/exit_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// An export also ends on a reader that went away (sorvane --wav - | head),
// tidily: no temporary file, no progress line left.
constexpr int kExportEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The terminal descriptor whose progress line the export's handler wipes.
std::atomic<int> g_lineToClear{-1};

// The temporary file of a running export, for the signal handler: a name in
// an open folder. Written only while the handler's signals are blocked.
int g_folderOfFileToRemove = -1;
char g_fileToRemove[4096] = {};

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
  ::_exit(ExitForSignal(signal));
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
