// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/send_loop.h"

#include "sound/morse_sound.h"
#include "text/pellaton_doc.h"

namespace {

int g_firstSend = 1;
bool g_tickRunning = false;

}  // namespace

void SendLoopTick(CMorseSound& sound, CPellatonDoc* doc, const std::function<void()>& repaint) {
  // A message box shown by SendChar runs a nested event loop whose ticks land
  // here; sending from them would stack further boxes and skip characters.
  if (g_tickRunning) return;
  const int busy = sound.IsBusy();
  if (busy == 1 && g_firstSend == 0) return;
  if (doc == nullptr) return;
  const char ch = doc->NextChar();
  if (ch == 0) return;
  g_tickRunning = true;
  sound.SendChar(ch);
  g_tickRunning = false;
  if (repaint) repaint();
  g_firstSend = 0;
}

int FirstSendFlag() {
  return g_firstSend;
}

void ResetFirstSendFlagForTesting() {
  g_firstSend = 1;
}
