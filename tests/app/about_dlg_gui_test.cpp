// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/ui/dialog_units.h"

namespace {

QLabel* LabelWithText(const QWidget& dialog, const QString& text) {
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->text() == text) {
      return label;
    }
  }
  return nullptr;
}

QPushButton* OkButton(const QWidget& dialog) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("OK")) {
      return button;
    }
  }
  return nullptr;
}

TEST(AboutDlg, ShowsNameVersionAndIcon) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle().toStdString(), "Sorvaneについて");
  EXPECT_NE(LabelWithText(about, QStringLiteral("Sorvane Ver.1.1")), nullptr);
  EXPECT_NE(LabelWithText(about, QStringLiteral("Copyright (C) 2026 Sorvane")), nullptr);
  int icons = 0;
  for (QLabel* label : about.findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) {
      EXPECT_EQ(label->pixmap().size(), QSize(32, 32));
      ++icons;
    }
  }
  EXPECT_EQ(icons, 1);
}

TEST(AboutDlg, IsAFixedModalBoxWithCloseButtonOnly) {
  CAboutDlg about;
  EXPECT_TRUE(about.isModal());
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  const Qt::WindowFlags flags = about.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST(AboutDlg, GeometryFollowsDialogUnitsOfItsFont) {
  CAboutDlg about;
  const DialogBaseUnits base = BaseUnitsOf(about.font());
  EXPECT_EQ(about.size(), QSize(DluToPixelsX(235, base), DluToPixelsY(55, base)));
  ASSERT_NE(OkButton(about), nullptr);
  EXPECT_EQ(OkButton(about)->geometry(), DluRectToPixels(178, 7, 50, 14, base));
  QLabel* version = LabelWithText(about, QStringLiteral("Sorvane Ver.1.1"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->geometry(), DluRectToPixels(39, 14, 119, 8, base));
  // Each label must fit its one line of 8 units, or its end would be cut off.
  for (QLabel* label : about.findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) {
      const QFontMetrics metrics(label->font());
      EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
      EXPECT_LE(metrics.height(), label->height()) << label->text().toStdString();
    }
  }
  EXPECT_TRUE(QFontMetrics(about.font()).inFont(QChar(u'つ'))) << "caption font lacks Japanese";
}

struct CloseCase {
  const char* name;
  std::function<void(CAboutDlg&)> close;
  int result;
};

class AboutDlgCloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(AboutDlgCloseTest, EndsTheModalLoop) {
  const CloseCase& c = GetParam();
  CAboutDlg about;
  bool closedWhileShown = false;
  QTimer::singleShot(0, &about, [&] {
    closedWhileShown = about.isVisible() && QApplication::activeModalWidget() == &about;
    c.close(about);
  });
  // A fallback so that a broken case fails instead of hanging.
  QTimer::singleShot(5000, &about, [&] { about.done(-1); });
  EXPECT_EQ(about.DoModal(), c.result);
  EXPECT_TRUE(closedWhileShown);
  EXPECT_FALSE(about.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    AboutDlg, AboutDlgCloseTest,
    ::testing::Values(CloseCase{"enter_presses_default_ok",
                                [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, QDialog::Accepted},
                      CloseCase{"click_ok",
                                [](CAboutDlg& d) {
                                  ASSERT_TRUE(OkButton(d)->isDefault());
                                  QTest::mouseClick(OkButton(d), Qt::LeftButton);
                                },
                                QDialog::Accepted},
                      CloseCase{"escape", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
                                QDialog::Rejected},
                      CloseCase{"close_box", [](CAboutDlg& d) { d.close(); }, QDialog::Rejected}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
