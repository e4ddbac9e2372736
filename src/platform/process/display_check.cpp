// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/display_check.h"
#include "platform/process/exit_status.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

QtMessageHandler g_previousHandler = nullptr;
// Qt's messages while the check lives, printed only if the start works: when
// it fails, they are several lines about plugins that say less than ours.
std::vector<std::string> g_heldMessages;

// "DISPLAY=':1', WAYLAND_DISPLAY unset": the variables Qt chooses its
// platform by.
std::string DisplayVariables() {
  std::string text;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value == nullptr && std::string(name) == "QT_QPA_PLATFORM") continue;
    if (!text.empty()) text += ", ";
    text += name;
    text += value != nullptr ? std::string("='") + value + "'" : std::string(" unset");
  }
  return text;
}

std::string NoDisplayMessage() {
  return ProgramMessage("cannot open the window: no display could be reached (" + DisplayVariables() +
                        "); an export (sorvane --export) needs none");
}

void HoldOrExit(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(NoDisplayMessage().c_str(), stderr);
    std::fflush(stderr);
    // Nothing to save yet: no frame exists while the QApplication is built.
    std::_Exit(1);
  }
  g_heldMessages.push_back(qFormatLogMessage(type, context, message).toStdString());
}

}  // namespace

DisplayCheck::DisplayCheck() {
  g_heldMessages.clear();
  g_previousHandler = qInstallMessageHandler(&HoldOrExit);
}

DisplayCheck::~DisplayCheck() {
  qInstallMessageHandler(g_previousHandler);
  for (const std::string& message : g_heldMessages) std::fprintf(stderr, "%s\n", message.c_str());
  g_heldMessages.clear();
}
