// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/send_loop.h"

#include <utility>

#include "sound/morse_sound.h"
#include "text/pellaton_doc.h"

namespace {

int g_firstSend = 1;
bool g_tickRunning = false;

}  // namespace

void SendLoopTick(CMorseSound& sound, CPellatonDoc* doc, const std::function<void()>& repaint) {
  // A message box shown by SendChar runs a nested event loop whose ticks land
  // here. They wait for the done bit whatever the first-send flag says: the
  // device still holds the buffer whose write failed, and sending past it
  // would drop it.
  const int busy = sound.IsBusy();
  if (busy == 1 && (g_firstSend == 0 || g_tickRunning)) return;
  if (doc == nullptr) return;
  const char ch = doc->NextChar();
  if (ch == 0) return;
  const bool outerTick = std::exchange(g_tickRunning, true);
  sound.SendChar(ch);
  g_tickRunning = outerTick;
  if (repaint) repaint();
  g_firstSend = 0;
}

int FirstSendFlag() {
  return g_firstSend;
}

void ResetFirstSendFlagForTesting() {
  g_firstSend = 1;
}
