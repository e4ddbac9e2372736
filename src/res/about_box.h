// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "platform/ui/dialog_template.h"

// The about box (dialog 100): the program's name and version, its icon and
// its copyright notice, with an OK button.
const DialogTemplate& AboutBoxTemplate();

// The version record of the program.
struct VersionInfo {
  QString fileVersion;     // "1, 1, 0, 1"
  QString productVersion;  // "1, 1, 0, 1"
  QString productName;
  QString internalName;
  QString originalFilename;
  QString legalCopyright;  // the same notice as the about box's
};
const VersionInfo& MainVersionInfo();
