// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/toolbar.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

#include "res/command_ids.h"
#include "res/version.h"

namespace {

constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;
constexpr int kImageCount = 6;

QIcon IconFromFiles(const QString& stem) {
  QIcon icon;
  icon.addFile(QStringLiteral(":/res/images/%1_32.png").arg(stem));
  icon.addFile(QStringLiteral(":/res/images/%1_16.png").arg(stem));
  return icon;
}

}  // namespace

const std::vector<ToolbarEntry>& MainToolbar() {
  static const std::vector<ToolbarEntry> entries = {
      {cmd::kFileOpen, 0}, {0, -1}, {cmd::kKeyboardInput, 1}, {cmd::kFileInput, 2},
      {cmd::kRandom, 3},   {0, -1}, {cmd::kSettings, 4},      {cmd::kAppAbout, 5},
  };
  return entries;
}

QPixmap ToolbarImage(int index) {
  if (index < 0 || index >= kImageCount) {
    return {};
  }
  // QPixmap's loader caches the strip, so slicing it per button is cheap.
  const QPixmap strip(QStringLiteral(":/res/images/toolbar.png"));
  if (strip.isNull()) {
    return {};
  }
  return strip.copy(index * kButtonWidth, 0, kButtonWidth, kButtonHeight);
}

QIcon AppIcon() {
  // The installed theme icon when there is one, so that the window, the
  // menu entry and the task bar show the same; the built-in images otherwise.
  return QIcon::fromTheme(QString::fromLatin1(kSorvaneAppId), IconFromFiles(QStringLiteral("icon128")));
}

QIcon DocumentIcon() {
  return IconFromFiles(QStringLiteral("icon129"));
}
