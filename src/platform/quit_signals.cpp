/*
 * Turns termination signals into a Qt quit: the handler, which may not call Qt, writes to one end
 * of a socket pair, and a notifier on the other end quits from inside the event loop.
 */
#include "platform/quit_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace {

int g_signalSockets[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the socket, which the
// event loop reads on the user-interface thread.
void OnSignal(int /*signal*/) {
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = ::write(g_signalSockets[0], &byte, 1);
}

}  // namespace

bool QuitOnTerminationSignals() {
  if (g_signalSockets[0] >= 0) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSockets) != 0) return false;
  auto* notifier =
      new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char byte = 0;
    // Takes the byte out, since the notifier would keep firing while it stayed unread.
    [[maybe_unused]] ssize_t ignored = ::read(g_signalSockets[1], &byte, 1);
    QCoreApplication::quit();
  });
  // Hooked last, so the handler cannot run before its socket exists.
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (::sigaction(signal, &action, nullptr) != 0) return false;
  }
  return true;
}
