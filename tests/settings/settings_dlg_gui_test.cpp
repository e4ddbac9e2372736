// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_dlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"
#include "res/command_ids.h"
#include "support/frame_fixture.h"

namespace {

// Runs action on the settings dialog once it is open and modal.
void WhenDialogOpens(std::function<void(CSettingsDlg&)> action) {
  QTimer::singleShot(0, [action] {
    auto* dialog = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (!QTest::qWaitForWindowActive(dialog)) {
      ADD_FAILURE() << "the dialog never became active";
      dialog->reject();
      return;
    }
    action(*dialog);
  });
}

QRadioButton* Radio(CSettingsDlg& dialog, int id) {
  return qobject_cast<QRadioButton*>(dialog.GetDlgItem(id));
}

int CheckedRadio(CSettingsDlg& dialog) {
  for (int id : {CSettingsDlg::kAlphabetOnly, CSettingsDlg::kDigitsOnly, CSettingsDlg::kAlphabetAndDigits}) {
    if (Radio(dialog, id)->isChecked()) return id;
  }
  return 0;
}

QStringList Lines(QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

QString Selected(QListWidget* list) {
  auto items = list->selectedItems();
  return items.isEmpty() ? QString() : items.front()->text();
}

TEST(SettingsDialog, ControlsStandWhereTheTemplatePutsThemInTabOrder) {
  CSettingsDlg dialog;
  const DialogTemplate& layout = CSettingsDlg::Template();
  const DialogBaseUnits units = BaseUnitsOf(dialog.font());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("環境設定"));
  EXPECT_EQ(dialog.size(), QSize(DluToPixelsX(199, units), DluToPixelsY(213, units)));
  for (const DialogControl& control : layout.controls) {
    if (control.id < 0) continue;
    EXPECT_EQ(dialog.GetDlgItem(control.id)->geometry(),
              DluRectToPixels(control.x, control.y, control.width, control.height, units))
        << "control " << control.id;
  }
  EXPECT_TRUE(qobject_cast<QPushButton*>(dialog.GetDlgItem(CSettingsDlg::IDOK))->isDefault());
  EXPECT_EQ(qobject_cast<QPushButton*>(dialog.GetDlgItem(CSettingsDlg::IDCANCEL))->text(),
            QStringLiteral("ｷｬﾝｾﾙ"));

  // Tab walks OK, Cancel, the check box, the speed list, the tone list.
  std::vector<int> order;
  WhenDialogOpens([&order](CSettingsDlg& open) {
    const int ids[] = {CSettingsDlg::IDOK, CSettingsDlg::IDCANCEL, CSettingsDlg::kSpacesBox,
                       CSettingsDlg::kSpeedList, CSettingsDlg::kToneList};
    for (int step = 0; step < 6; ++step) {
      for (int id : ids) {
        if (open.GetDlgItem(id)->hasFocus()) order.push_back(id);
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    open.reject();
  });
  dialog.m_speed = 10;
  dialog.m_tone = 800;
  dialog.DoModal();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1003, 1004, 1005, 1}));
}

struct OpenCase {
  const char* name;
  int speed, tone, alphabet, numbers, spaces;
  const char* speedLine;  // "" for no selection
  const char* toneLine;
  int radio;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsDialogOpens : public ::testing::TestWithParam<OpenCase> {};

TEST_P(SettingsDialogOpens, ShowsTheValuesAndHandsThemBackOnOk) {
  const OpenCase& c = GetParam();
  CSettingsDlg dialog;
  dialog.m_speed = c.speed;
  dialog.m_tone = c.tone;
  dialog.m_alphabet = c.alphabet;
  dialog.m_numbers = c.numbers;
  dialog.m_spaces = c.spaces;
  WhenDialogOpens([&c](CSettingsDlg& open) {
    EXPECT_EQ(Lines(open.m_speedList),
              (QStringList{QStringLiteral("超高速"), QStringLiteral("高速"), QStringLiteral("一級"),
                           QStringLiteral("二級"), QStringLiteral("三級"), QStringLiteral("入門")}));
    EXPECT_EQ(Lines(open.m_toneList).front(), QStringLiteral("500"));
    EXPECT_EQ(Lines(open.m_toneList).back(), QStringLiteral("1500"));
    EXPECT_EQ(Selected(open.m_speedList), QString::fromUtf8(c.speedLine));
    EXPECT_EQ(Selected(open.m_toneList), QString::fromUtf8(c.toneLine));
    EXPECT_EQ(CheckedRadio(open), c.radio);
    EXPECT_EQ(qobject_cast<QCheckBox*>(open.GetDlgItem(CSettingsDlg::kSpacesBox))->isChecked(),
              c.spaces == 1);
    EXPECT_TRUE(open.GetDlgItem(CSettingsDlg::IDOK)->hasFocus());
    QTest::keyClick(&open, Qt::Key_Return);  // Enter confirms
  });
  ASSERT_EQ(dialog.DoModal(), CSettingsDlg::IDOK);
  EXPECT_EQ(dialog.m_speed, c.speed);
  EXPECT_EQ(dialog.m_tone, c.tone);
  EXPECT_EQ(dialog.m_spaces, c.spaces);
  // Both classes off is not a state the generator holds; it comes back as
  // alphabet only.
  EXPECT_EQ(dialog.m_alphabet, c.numbers == 0 ? 1 : c.alphabet);
  EXPECT_EQ(dialog.m_numbers, c.numbers);
}

INSTANTIATE_TEST_SUITE_P(SettingsDialog, SettingsDialogOpens,
                         ::testing::Values(OpenCase{"first_run", 7, 800, 1, 0, 1, "三級", "800", 1000},
                                           OpenCase{"digits_only", 30, 1500, 0, 1, 0, "超高速", "1500", 1001},
                                           OpenCase{"both", 5, 500, 1, 1, 1, "入門", "500", 1002},
                                           OpenCase{"speed_in_no_row", 8, 800, 1, 0, 0, "", "800", 1000},
                                           OpenCase{"tone_in_no_row", 10, 1234, 1, 0, 0, "二級", "", 1000},
                                           OpenCase{"neither_class", 20, 600, 0, 0, 1, "高速", "600", 1000}),
                         [](const auto& row) { return std::string(row.param.name); });

// Keys pressed in the open dialog, from the focus on OK, then Enter: the
// push button with the focus takes Enter, any other control leaves it to OK,
// and the arrow keys move the focus through the group (the radio buttons
// included, checked as the focus lands on them) while a list keeps them.
struct KeysCase {
  const char* name;
  std::vector<Qt::Key> keys;
  int focused;  // the control that has the focus when Enter is pressed
  int result;
  int speed, alphabet, numbers;  // the values read back
};

void PrintTo(const KeysCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsDialogKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(SettingsDialogKeys, EnterGoesToTheFocusedButtonOrOk) {
  const KeysCase& c = GetParam();
  CSettingsDlg dialog;
  dialog.m_speed = 7;  // 三級
  dialog.m_tone = 800;
  dialog.m_alphabet = 1;
  dialog.m_numbers = 0;
  int focused = 0;
  WhenDialogOpens([&c, &focused](CSettingsDlg& open) {
    for (Qt::Key key : c.keys) QTest::keyClick(QApplication::focusWidget(), key);
    for (int id : {CSettingsDlg::IDOK, CSettingsDlg::IDCANCEL, CSettingsDlg::kAlphabetOnly,
                   CSettingsDlg::kDigitsOnly, CSettingsDlg::kAlphabetAndDigits, CSettingsDlg::kSpacesBox,
                   CSettingsDlg::kSpeedList, CSettingsDlg::kToneList}) {
      if (open.GetDlgItem(id)->hasFocus()) focused = id;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (open.isVisible()) open.reject();
  });
  EXPECT_EQ(dialog.DoModal(), c.result);
  EXPECT_EQ(focused, c.focused);
  EXPECT_EQ(dialog.m_speed, c.speed);
  EXPECT_EQ(dialog.m_alphabet, c.alphabet);
  EXPECT_EQ(dialog.m_numbers, c.numbers);
}

constexpr int kOk = CSettingsDlg::IDOK;
constexpr int kCancel = CSettingsDlg::IDCANCEL;

INSTANTIATE_TEST_SUITE_P(
    SettingsDialog, SettingsDialogKeys,
    ::testing::Values(
        KeysCase{"ok", {}, kOk, kOk, 7, 1, 0},
        KeysCase{"cancel_by_tab", {Qt::Key_Tab}, kCancel, kCancel, 7, 1, 0},
        KeysCase{"cancel_by_arrow", {Qt::Key_Right}, kCancel, kCancel, 7, 1, 0},
        KeysCase{"check_box_leaves_enter_to_ok", {Qt::Key_Tab, Qt::Key_Tab}, 1003, kOk, 7, 1, 0},
        KeysCase{"list_keeps_its_arrows",
                 {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Down},
                 1004,
                 kOk,
                 5,
                 1,
                 0},
        KeysCase{"down_onto_digits_only", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 1001, kOk, 7, 0, 1},
        KeysCase{"up_from_the_check_box", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Up}, 1002, kOk, 7, 1, 1},
        KeysCase{
            "check_box_down_to_the_speed_list", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Down}, 1004, kOk, 7, 1, 0},
        KeysCase{"up_from_ok_wraps_to_the_tone_list", {Qt::Key_Up}, 1005, kOk, 7, 1, 0},
        KeysCase{"back_up_to_cancel_changes_nothing",
                 {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Left},
                 kCancel,
                 kCancel,
                 7,
                 1,
                 0}),
    [](const auto& row) { return std::string(row.param.name); });

class SettingsCommandTest : public FrameFixture {};

TEST_F(SettingsCommandTest, OkAppliesTheChoicesFromTheNextCharacter) {
  Start();
  WhenDialogOpens([](CSettingsDlg& open) {
    open.m_speedList->setCurrentRow(5);               // 入門
    open.m_toneList->setCurrentRow(6);                // 1500
    Radio(open, CSettingsDlg::kDigitsOnly)->click();  // 数字のみ
    qobject_cast<QCheckBox*>(open.GetDlgItem(CSettingsDlg::kSpacesBox))->setChecked(false);
    qobject_cast<QPushButton*>(open.GetDlgItem(CSettingsDlg::IDOK))->click();
  });
  Frame()->Action(cmd::kSettings)->trigger();
  EXPECT_EQ(Frame()->Sound().GetSpeed(), 5u);
  EXPECT_EQ(Frame()->Sound().GetTone(), 1500u);
  EXPECT_EQ(Doc()->TextLength(), 0u) << "keyboard mode: the text is left alone";
  Frame()->Action(cmd::kRandom)->trigger();
  EXPECT_EQ(Doc()->Text().find_first_not_of("0123456789"), std::string::npos) << "digits, no spaces";
  Quit();
  EXPECT_EQ(SettingsBytes(), std::string("\x05\xDC\x05\x02", 4));
}

TEST_F(SettingsCommandTest, CancelChangesNothingInAnyMode) {
  Start();
  Frame()->Action(cmd::kRandom)->trigger();
  const std::string random = Doc()->Text();
  WhenDialogOpens([](CSettingsDlg& open) {
    open.m_speedList->setCurrentRow(0);
    open.m_toneList->setCurrentRow(0);
    Radio(open, CSettingsDlg::kAlphabetAndDigits)->click();
    qobject_cast<QCheckBox*>(open.GetDlgItem(CSettingsDlg::kSpacesBox))->setChecked(false);
    QTest::keyClick(&open, Qt::Key_Escape);
  });
  Frame()->Action(cmd::kSettings)->trigger();
  EXPECT_EQ(Doc()->Text(), random);
  EXPECT_EQ(Frame()->Sound().GetSpeed(), 7u);
  EXPECT_EQ(Frame()->Sound().GetTone(), 800u);
  Quit();
  EXPECT_EQ(SettingsBytes(), std::string("\x07\x20\x03\x05", 4)) << "what was loaded is written back";
}

TEST_F(SettingsCommandTest, OkInRandomModeRegeneratesTheText) {
  Start();
  Frame()->Action(cmd::kRandom)->trigger();
  const std::string random = Doc()->Text();
  WhenDialogOpens([](CSettingsDlg& open) { open.accept(); });
  Frame()->OnSettings();
  // accept() bypasses OnOK; the values are those the dialog opened with.
  EXPECT_NE(Doc()->Text(), random);
  EXPECT_EQ(Doc()->TextLength(), 1000u);
  EXPECT_EQ(Doc()->PlayPosition(), 0u);
}

TEST_F(SettingsCommandTest, SendingGoesOnWhileTheDialogIsOpen) {
  Start();
  QTest::keyClick(View(), Qt::Key_E);
  ASSERT_TRUE(WaitFor([this] { return Doc()->PlayPosition() == 1; }));
  QTest::keyClick(View(), Qt::Key_E);
  bool sentMeanwhile = false;
  WhenDialogOpens([this, &sentMeanwhile](CSettingsDlg& open) {
    m_device->FinishPlaying();
    sentMeanwhile = QTest::qWaitFor([this] { return Doc()->PlayPosition() == 2; }, 2000);
    open.reject();
  });
  Frame()->Action(cmd::kSettings)->trigger();
  EXPECT_TRUE(sentMeanwhile);
}

}  // namespace
