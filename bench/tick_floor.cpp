// SPDX-License-Identifier: GPL-3.0-or-later
// A window that does nothing but take a 7 ms precise timer, as the main
// frame's send loop does: bench/live_audio.sh runs it beside the program to
// show what that tick alone costs on the machine.
#include <QApplication>
#include <QBasicTimer>
#include <QWidget>

namespace {

class TickingWindow : public QWidget {
 public:
  TickingWindow() { m_timer.start(7, Qt::PreciseTimer, this); }

 protected:
  void timerEvent(QTimerEvent* /*event*/) override { ++m_ticks; }

 private:
  QBasicTimer m_timer;
  unsigned long m_ticks = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TickingWindow window;
  window.show();
  return QApplication::exec();
}
