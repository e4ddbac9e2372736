// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/dialog_units.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero, without
// overflowing in between: the rounding of the platform's dialog-unit mapping.
int MulDiv(int a, int b, int c) {
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = c / 2;
  const std::int64_t rounded = (product < 0) == (c < 0) ? (product + half) / c : (product - half) / c;
  return static_cast<int>(rounded);
}

QString ProportionalGothic() {
  return QString::fromUtf8("ＭＳ Ｐゴシック");
}

QString FixedGothic() {
  return QString::fromUtf8("ＭＳ ゴシック");
}

// Installed faces that can stand in for `family`, best first. The fixed-pitch
// face prefers the fixed-pitch IPA Gothic; the proportional one its
// proportional sibling.
QStringList Replacements(const QString& family) {
  QStringList wanted;
  if (family == ProportionalGothic()) {
    wanted = {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")};
  } else if (family == FixedGothic()) {
    wanted = {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic"),
              QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans CJK JP")};
  } else {
    return {};
  }
  QStringList found;
  for (const QString& face : wanted) {
    if (QFontDatabase::hasFamily(face)) {
      found.append(face);
    }
  }
  // Last resort: any face that claims Japanese, a Gothic (sans) one first,
  // since a Mincho would look out of place in a dialog.
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  for (const QString& face : japanese) {
    const bool gothic = face.contains(QStringLiteral("Gothic"), Qt::CaseInsensitive) ||
                        face.contains(QStringLiteral("Sans"), Qt::CaseInsensitive) ||
                        face.contains(QString::fromUtf8("ゴシック"));
    if (gothic && !found.contains(face)) {
      found.append(face);
    }
  }
  for (const QString& face : japanese) {
    if (!found.contains(face)) {
      found.append(face);
    }
  }
  return found;
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {MulDiv(letters, 1, 52), metrics.height()};
}

int DluToPixelsX(int x, const DialogBaseUnits& base) {
  return MulDiv(x, base.x, 4);
}

int DluToPixelsY(int y, const DialogBaseUnits& base) {
  return MulDiv(y, base.y, 8);
}

QRect DluRectToPixels(int x, int y, int width, int height, const DialogBaseUnits& base) {
  const int left = DluToPixelsX(x, base);
  const int top = DluToPixelsY(y, base);
  const int right = DluToPixelsX(x + width, base);
  const int bottom = DluToPixelsY(y + height, base);
  return {left, top, right - left, bottom - top};
}

QFont DialogFont(const QString& family, int pointSize) {
  InstallDialogFontSubstitutions();
  QFont font(family, pointSize);
  if (!QFontDatabase::hasFamily(family)) {
    const QStringList replacements = Replacements(family);
    if (!replacements.isEmpty()) {
      font.setFamilies(replacements);
    }
  }
  return font;
}

void InstallDialogFontSubstitutions() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const QString& family : {ProportionalGothic(), FixedGothic()}) {
      if (!QFontDatabase::hasFamily(family)) {
        QFont::insertSubstitutions(family, Replacements(family));
      }
    }
  });
}
