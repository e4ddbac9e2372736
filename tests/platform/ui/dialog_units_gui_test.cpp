// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/dialog_units.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QString>
#include <cmath>

namespace {

struct UnitCase {
  // Becomes part of the generated test name, so it must be unique and use only letters, digits and
  // underscores: "minus_one", not "-1".
  const char* name;
  int units;
  int pixelsX;  // with base x = 6: units * 6 / 4
  int pixelsY;  // with base y = 13: units * 13 / 8
};

class DluToPixelsTest : public ::testing::TestWithParam<UnitCase> {};

// The negative row tells the rounding rules apart: -1 unit is -1.5 pixels across, which must give
// -2, while adding a half and taking the floor would give -1.
TEST_P(DluToPixelsTest, RoundsToNearestHalvesAwayFromZero) {
  const UnitCase& c = GetParam();
  const DialogBaseUnits base{6, 13};
  EXPECT_EQ(DluToPixelsX(c.units, base), c.pixelsX);
  EXPECT_EQ(DluToPixelsY(c.units, base), c.pixelsY);
}

INSTANTIATE_TEST_SUITE_P(DialogUnits, DluToPixelsTest,
                         ::testing::Values(UnitCase{"zero", 0, 0, 0},
                                           UnitCase{"one", 1, 2, 2},           // 1.5 -> 2, 1.625 -> 2
                                           UnitCase{"three", 3, 5, 5},         // 4.5 -> 5, 4.875 -> 5
                                           UnitCase{"four", 4, 6, 7},          // 6, 6.5 -> 7
                                           UnitCase{"minus_one", -1, -2, -2},  // -1.5 -> -2
                                           UnitCase{"large", 235, 353, 382}),  // 352.5 -> 353, 381.875 -> 382
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DialogUnits, RectangleConvertsCornersNotSize) {
  const DialogBaseUnits base{6, 13};
  // Two controls one unit wide, edge to edge: 0..1 and 1..2 units.
  const QRect first = DluRectToPixels(0, 0, 1, 1, base);
  // Horizontally this spans units 1 to 2, or 1.5 to 3 pixels, so it runs from 2 to 3 and is one
  // pixel wide, although the first rectangle is two. Converting the size on its own would give a
  // width of 2 and push the right edge one pixel too far.
  const QRect second = DluRectToPixels(1, 1, 1, 1, base);
  EXPECT_EQ(first, QRect(0, 0, 2, 2));
  // QRect::right() is left + width - 1, the last column inside the rectangle, so a touching
  // neighbour starts at right() + 1.
  EXPECT_EQ(second.left(), first.right() + 1) << "no gap and no overlap";
  EXPECT_EQ(second.top(), first.bottom() + 1);
  EXPECT_EQ(second, QRect(2, 2, 1, 1));  // 1.5 -> 2 up to 3
}

TEST(DialogUnits, BaseUnitsComeFromTheFontMetrics) {
  for (const QFont& font :
       {DialogFont(QString::fromUtf8("ＭＳ Ｐゴシック"), 9), QFont(QStringLiteral("DejaVu Sans"), 12)}) {
    const QFontMetrics metrics(font);
    // horizontalAdvance returns a whole number of pixels for the 52 letters. Dividing by 52.0
    // keeps the fraction that lround needs; an integer division would cut it off first.
    const double average =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52.0;
    const DialogBaseUnits base = BaseUnitsOf(font);
    EXPECT_EQ(base.x, static_cast<int>(std::lround(average))) << font.family().toStdString();
    EXPECT_EQ(base.y, metrics.height()) << font.family().toStdString();
    EXPECT_GT(base.x, 0);
  }
}

// Checks the glyphs and also the family in use, because a face that is not installed is silently
// replaced by another one.
TEST(DialogUnits, JapaneseSystemFacesGetJapaneseGlyphs) {
  for (const char* face : {"ＭＳ Ｐゴシック", "ＭＳ ゴシック"}) {
    const QFont font = DialogFont(QString::fromUtf8(face), 9);
    const QFontMetrics metrics(font);
    EXPECT_TRUE(metrics.inFont(QChar(u'ア'))) << face;
    EXPECT_TRUE(metrics.inFont(QChar(u'ｱ'))) << face << ": half-width katakana";
    EXPECT_TRUE(metrics.inFont(QChar(u'環'))) << face;
    // QFontInfo reports the family that was really matched, while font.family() would only repeat
    // the requested name.
    const QString used = QFontInfo(font).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(used).contains(QFontDatabase::Japanese))
        << face << " fell back to " << used.toStdString();
  }
}

// Here the QFont is built directly, without DialogFont, so the installed substitutions alone must
// lead to a face with katakana.
TEST(DialogUnits, SubstitutionsServePlainFontsToo) {
  InstallDialogFontSubstitutions();
  const QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"), 9);
  EXPECT_TRUE(QFontMetrics(font).inFont(QChar(u'ア')));
}

TEST(DialogUnits, OtherFacesAreKept) {
  EXPECT_EQ(DialogFont(QStringLiteral("DejaVu Sans"), 10).family().toStdString(), "DejaVu Sans");
  EXPECT_EQ(DialogFont(QStringLiteral("DejaVu Sans"), 10).pointSize(), 10);
}

}  // namespace
