// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/about_box.h"

#include "res/version.h"

namespace {

const QString& Copyright() {
  static const QString text = QStringLiteral("Copyright (C) 2026 Sorvane");
  return text;
}

constexpr int kIdOk = 1;

}  // namespace

const DialogTemplate& AboutBoxTemplate() {
  using K = DialogControl::Kind;
  static const DialogTemplate about = {
      QString::fromUtf8("Sorvaneについて"),
      235,
      55,
      QString::fromUtf8("ＭＳ Ｐゴシック"),
      9,
      {
          {-1, K::Icon, QString(), 11, 17, 20, 20, false, false},
          // The name line has no access-key prefix; a "&" in it would show as is.
          {-1, K::Static, QStringLiteral("Sorvane Ver.") + QString::fromLatin1(kSorvaneVersion), 39, 14, 119,
           8, false, true},
          {-1, K::Static, Copyright(), 39, 27, 119, 8, false, true},
          {kIdOk, K::DefPushButton, QStringLiteral("OK"), 178, 7, 50, 14, true, true},
      },
  };
  return about;
}

const VersionInfo& MainVersionInfo() {
  static const VersionInfo info = {
      QString::fromLatin1(kSorvaneVersionRecord),
      QString::fromLatin1(kSorvaneVersionRecord),
      QString::fromUtf8("Sorvane ｱﾌﾟﾘｹｰｼｮﾝ"),
      QStringLiteral("Sorvane"),
      QStringLiteral("Sorvane.EXE"),
      Copyright(),
  };
  return info;
}
