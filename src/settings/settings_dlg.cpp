// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_dlg.h"

#include <QCheckBox>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/dialog_template.h"
#include "settings/settings_tables.h"

namespace {

using Kind = DialogControl::Kind;

}  // namespace

const DialogTemplate& CSettingsDlg::Template() {
  static const DialogTemplate dialog{
      QStringLiteral("環境設定"),
      199,
      213,
      QStringLiteral("ＭＳ Ｐゴシック"),
      10,
      {
          {IDOK, Kind::DefPushButton, QStringLiteral("OK"), 32, 181, 50, 14, true, false},
          {IDCANCEL, Kind::PushButton, QStringLiteral("ｷｬﾝｾﾙ"), 117, 181, 50, 14, true, false},
          {-1, Kind::GroupBox, QStringLiteral("ランダムモード"), 19, 103, 160, 68, false, false},
          {kAlphabetOnly, Kind::AutoRadio, QStringLiteral("アルファベットのみ"), 29, 119, 70, 10, false,
           false},
          {kDigitsOnly, Kind::AutoRadio, QStringLiteral("数字のみ"), 29, 135, 43, 10, false, false},
          {kAlphabetAndDigits, Kind::AutoRadio, QStringLiteral("アルファベットと数字"), 29, 151, 75, 10,
           false, false},
          {kSpacesBox, Kind::AutoCheck, QStringLiteral("スペース有り"), 116, 119, 54, 10, true, false},
          {kSpeedList, Kind::ListBox, QString(), 19, 26, 73, 66, true, false},
          {kToneList, Kind::ListBox, QString(), 105, 26, 73, 66, true, false},
          {-1, Kind::Static, QStringLiteral("CWの速さ"), 40, 12, 32, 8, false, false},
          {-1, Kind::Static, QStringLiteral("CWのトーン(Hz)"), 116, 12, 50, 8, false, false},
      }};
  return dialog;
}

CSettingsDlg::CSettingsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SettingsDialog"));
  m_spaces = 0;
  m_controls = BuildDialog(*this, Template(), QIcon());
  m_speedList = qobject_cast<QListWidget*>(GetDlgItem(kSpeedList));
  m_toneList = qobject_cast<QListWidget*>(GetDlgItem(kToneList));
  connect(qobject_cast<QPushButton*>(GetDlgItem(IDOK)), &QPushButton::clicked, this, [this] { OnOK(); });
  connect(qobject_cast<QPushButton*>(GetDlgItem(IDCANCEL)), &QPushButton::clicked, this, &QDialog::reject);
}

CSettingsDlg::~CSettingsDlg() = default;

QWidget* CSettingsDlg::GetDlgItem(int id) const {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : found->second;
}

QRadioButton* CSettingsDlg::Radio(int id) const {
  return qobject_cast<QRadioButton*>(GetDlgItem(id));
}

QCheckBox* CSettingsDlg::SpacesBox() const {
  return qobject_cast<QCheckBox*>(GetDlgItem(kSpacesBox));
}

int CSettingsDlg::DoModal() {
  if (OnInitDialog()) GetDlgItem(IDOK)->setFocus();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSettingsDlg::DoDataExchange(bool saving) {
  if (saving) {
    m_spaces = SpacesBox()->isChecked() ? 1 : 0;
  } else {
    SpacesBox()->setChecked(m_spaces == 1);
  }
}

bool CSettingsDlg::OnInitDialog() {
  DoDataExchange(/*saving=*/false);
  const int checked = (m_alphabet != 0 && m_numbers != 0) ? kAlphabetAndDigits
                      : m_numbers != 0                    ? kDigitsOnly
                                                          : kAlphabetOnly;
  Radio(checked)->setChecked(true);

  // Lines go in table order, unsorted: a line's index is its table row.
  m_speedList->clear();
  for (size_t row = 0; row < kSpeedCount; ++row) {
    m_speedList->addItem(QString::fromUtf8(kSpeedLabels[row]));
    if (static_cast<int>(kSpeedValues[row]) == m_speed) m_speedList->setCurrentRow(static_cast<int>(row));
  }
  m_toneList->clear();
  for (size_t row = 0; row < kToneCount; ++row) {
    m_toneList->addItem(QString::fromUtf8(kToneLabels[row]));
    if (static_cast<int>(kToneValues[row]) == m_tone) m_toneList->setCurrentRow(static_cast<int>(row));
  }
  return true;
}

void CSettingsDlg::OnOK() {
  if (Radio(kAlphabetAndDigits)->isChecked()) {
    m_alphabet = 1;
    m_numbers = 1;
  } else if (Radio(kDigitsOnly)->isChecked()) {
    m_alphabet = 0;
    m_numbers = 1;
  } else {
    m_alphabet = 1;
    m_numbers = 0;
  }
  // With no line selected the value the dialog opened with stays.
  if (int row = m_speedList->currentRow(); row >= 0 && m_speedList->currentItem()->isSelected()) {
    m_speed = static_cast<int>(kSpeedValues[static_cast<size_t>(row)]);
  }
  if (int row = m_toneList->currentRow(); row >= 0 && m_toneList->currentItem()->isSelected()) {
    m_tone = static_cast<int>(kToneValues[static_cast<size_t>(row)]);
  }
  DoDataExchange(/*saving=*/true);
  accept();
}
