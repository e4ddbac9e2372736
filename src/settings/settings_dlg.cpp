#include "settings/settings_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "platform/dialog_units.h"
#include "res/dialog_template.h"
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
  CreateControls();
}

CSettingsDlg::~CSettingsDlg() = default;

void CSettingsDlg::CreateControls() {
  const DialogTemplate& dialog = Template();
  setWindowTitle(dialog.caption);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);
  const QFont font = DialogFont(dialog.fontFamily, dialog.pointSize);
  setFont(font);
  const DialogBaseUnits units = BaseUnitsOf(font);
  setFixedSize(DluToPixelsX(dialog.width, units), DluToPixelsY(dialog.height, units));

  QWidget* previousTabStop = nullptr;
  for (const DialogControl& control : dialog.controls) {
    QWidget* widget = nullptr;
    switch (control.kind) {
      case Kind::DefPushButton:
      case Kind::PushButton: {
        auto* button = new QPushButton(control.text, this);
        button->setDefault(control.kind == Kind::DefPushButton);
        button->setAutoDefault(false);
        (control.id == IDOK ? m_ok : m_cancel) = button;
        widget = button;
        break;
      }
      case Kind::GroupBox:
        widget = new QGroupBox(control.text, this);
        widget->lower();  // a frame behind the radio buttons, not their parent
        break;
      case Kind::AutoRadio: {
        auto* radio = new QRadioButton(control.text, this);
        (control.id == kAlphabetOnly ? m_alphabetOnly
         : control.id == kDigitsOnly ? m_digitsOnly
                                     : m_alphabetAndDigits) = radio;
        widget = radio;
        break;
      }
      case Kind::AutoCheck:
        m_spacesBox = new QCheckBox(control.text, this);
        widget = m_spacesBox;
        break;
      case Kind::ListBox: {
        auto* list = new QListWidget(this);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSortingEnabled(false);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setUniformItemSizes(true);
        (control.id == kSpeedList ? m_speedList : m_toneList) = list;
        widget = list;
        break;
      }
      case Kind::Static:
      case Kind::Icon:
        widget = new QLabel(control.text, this);
        break;
    }
    widget->setGeometry(DluRectToPixels(control.x, control.y, control.width, control.height, units));
    if (control.id > 0) widget->setObjectName(QStringLiteral("Control%1").arg(control.id));
    if (control.tabStop) {
      widget->setFocusPolicy(Qt::StrongFocus);
      if (previousTabStop != nullptr) setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    } else {
      widget->setFocusPolicy(control.kind == Kind::AutoRadio ? Qt::ClickFocus : Qt::NoFocus);
    }
  }
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CSettingsDlg::GetDlgItem(int id) const {
  switch (id) {
    case IDOK:
      return m_ok;
    case IDCANCEL:
      return m_cancel;
    case kAlphabetOnly:
      return m_alphabetOnly;
    case kDigitsOnly:
      return m_digitsOnly;
    case kAlphabetAndDigits:
      return m_alphabetAndDigits;
    case kSpacesBox:
      return m_spacesBox;
    case kSpeedList:
      return m_speedList;
    case kToneList:
      return m_toneList;
    default:
      return nullptr;
  }
}

int CSettingsDlg::DoModal() {
  if (OnInitDialog()) m_ok->setFocus();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSettingsDlg::DoDataExchange(bool saving) {
  if (saving) {
    m_spaces = m_spacesBox->isChecked() ? 1 : 0;
  } else {
    m_spacesBox->setChecked(m_spaces == 1);
  }
}

bool CSettingsDlg::OnInitDialog() {
  DoDataExchange(/*saving=*/false);
  QRadioButton* checked = (m_alphabet != 0 && m_numbers != 0) ? m_alphabetAndDigits
                          : m_numbers != 0                    ? m_digitsOnly
                                                              : m_alphabetOnly;
  checked->setChecked(true);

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
  if (m_alphabetAndDigits->isChecked()) {
    m_alphabet = 1;
    m_numbers = 1;
  } else if (m_digitsOnly->isChecked()) {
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
