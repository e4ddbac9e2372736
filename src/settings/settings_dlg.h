// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <map>

class QCheckBox;
class QListWidget;
class QRadioButton;
struct DialogTemplate;

// The settings dialog: the Morse speed and tone from the speed and tone
// tables, and the character classes of random practice. It works on its own
// copies of the values, which the caller sets before DoModal and reads back
// after IDOK; the sounder and the generator are not touched here.
class CSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int IDOK = 1;
  static constexpr int IDCANCEL = 2;
  // Control ids of the template, for tests and for GetDlgItem.
  static constexpr int kAlphabetOnly = 1000;
  static constexpr int kDigitsOnly = 1001;
  static constexpr int kAlphabetAndDigits = 1002;
  static constexpr int kSpacesBox = 1003;
  static constexpr int kSpeedList = 1004;
  static constexpr int kToneList = 1005;

  explicit CSettingsDlg(QWidget* parent = nullptr);
  ~CSettingsDlg() override;

  // Runs the dialog modally; IDOK when it was closed with OK, else IDCANCEL.
  int DoModal();

  // The control of a template id (1, 2, 1000 to 1005); null for others.
  QWidget* GetDlgItem(int id) const;
  // The dialog template, in dialog units.
  static const DialogTemplate& Template();

  int m_alphabet = 1;
  int m_numbers = 0;
  int m_speed = 0;
  int m_tone = 0;
  QListWidget* m_toneList = nullptr;
  QListWidget* m_speedList = nullptr;
  int m_spaces = 0;

 protected:
  // Loads the controls from the values; returns true so that the focus goes
  // to the first tab stop, OK.
  virtual bool OnInitDialog();
  // Stores the controls into the values, then closes with IDOK.
  virtual void OnOK();
  // Exchanges check box 1003 with m_spaces: into the box when saving is
  // false, out of it when true.
  void DoDataExchange(bool saving);

 private:
  QRadioButton* Radio(int id) const;
  QCheckBox* SpacesBox() const;

  std::map<int, QWidget*> m_controls;  // by template id
};
