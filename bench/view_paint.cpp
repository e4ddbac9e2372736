// SPDX-License-Identifier: GPL-3.0-or-later
// What one repaint of the sent-text view costs as the played text grows: the
// window is 640 x 480 pixels and the text random practice in groups of five,
// so that the lines fill the width. A repaint should cost the lines it shows,
// whatever the length of the played text.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_frame.h"
#include "app/pellaton_view.h"
#include "app/sorvane_app.h"
#include "platform/audio/recording_wave_out.h"
#include "text/pellaton_doc.h"

namespace {

// Groups of five random letters and digits, as random practice sends them.
std::string PracticeText(size_t length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text;
  uint32_t seed = 1;
  while (text.size() < length) {
    if (text.size() % 6 == 5) {
      text += ' ';
      continue;
    }
    seed = seed * 1103515245u + 12345u;
    text += kAlphabet[(seed >> 16) % 36];
  }
  return text;
}

// The real program's window on the offscreen platform, with an audio device
// that never finishes a buffer, so that nothing is sent behind the
// benchmark's back.
class Window {
 public:
  Window() {
    SetWaveOutFactory([] { return std::make_unique<RecordingWaveOut>(/*completeAtOnce=*/false); });
    m_app = std::make_unique<CSorvaneApp>();
    if (!m_app->InitInstance({})) std::abort();
    Frame()->resize(640, 480);
    QApplication::processEvents();
  }
  ~Window() {
    m_app.reset();
    SetWaveOutFactory({});
  }

  CMainFrame* Frame() const { return m_app->MainFrame(); }
  CPellatonView* View() const { return Frame()->GetActiveView(); }
  CPellatonDoc* Doc() const { return m_app->Document(); }

  // Replaces the text with a full practice text and plays played characters
  // of it, then repaints once so that the view has caught up.
  void Play(uint32_t played) {
    const std::string text = PracticeText(CPellatonDoc::kMaxTextLength);
    Doc()->ClearText();
    Doc()->AppendText(text.data(), static_cast<uint32_t>(text.size()));
    for (uint32_t i = 0; i < played; ++i) Doc()->NextChar();
    Repaint();
  }
  void Repaint() const { View()->viewport()->repaint(); }
  void ScrollToEnd() const {
    Repaint();  // the scroll range follows the text at a repaint
    View()->verticalScrollBar()->setValue(View()->verticalScrollBar()->maximum());
  }

 private:
  std::unique_ptr<CSorvaneApp> m_app;
};

Window& TheWindow() {
  static Window window;
  return window;
}

void SetCounters(benchmark::State& state) {
  const CPellatonView* view = TheWindow().View();
  state.counters["lines"] = static_cast<double>(view->ScrollSizes().height() / CPellatonView::kLineHeight);
  state.counters["viewport_w"] = view->viewport()->width();
  state.counters["viewport_h"] = view->viewport()->height();
}

// A repaint of the top of the text, where the view stays unless the user
// scrolls.
void BM_Repaint(benchmark::State& state) {
  Window& window = TheWindow();
  window.Play(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) window.Repaint();
  SetCounters(state);
}

// A repaint scrolled to the end of the text.
void BM_RepaintAtEnd(benchmark::State& state) {
  Window& window = TheWindow();
  window.Play(static_cast<uint32_t>(state.range(0)));
  window.ScrollToEnd();
  for (auto _ : state) window.Repaint();
  SetCounters(state);
  window.View()->verticalScrollBar()->setValue(0);
}

// What the send loop does for every character: one more played, then a
// repaint. The played count stays within 64 characters (about a line) below the argument;
// refilling the text when it gets there is not timed.
void BM_SendAndRepaint(benchmark::State& state) {
  Window& window = TheWindow();
  const auto top = static_cast<uint32_t>(state.range(0));
  window.Play(top - 64);
  for (auto _ : state) {
    if (window.Doc()->PlayPosition() == top) {
      state.PauseTiming();
      window.Play(top - 64);
      state.ResumeTiming();
    }
    window.Doc()->NextChar();
    window.Repaint();
  }
  SetCounters(state);
}

BENCHMARK(BM_Repaint)->Arg(1000)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintAtEnd)->Arg(1000)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendAndRepaint)->Arg(1000)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The frame loads and saves the settings file: keep the user's out of it.
  std::string config = (std::filesystem::temp_directory_path() / "sorvane-bench-XXXXXX").string();
  if (::mkdtemp(config.data()) == nullptr) return 1;
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(config, ignored);
  return 0;
}
