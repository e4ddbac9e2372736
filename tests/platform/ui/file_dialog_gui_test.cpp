// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/sorvane_app.h"
#include "support/temp_dir.h"

namespace {

// Gives each test a fresh directory with three files and a visible dialog opened on it. The
// translation is loaded before the dialog is created, so that its texts can be looked up in
// Japanese.
class OpenDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    CSorvaneApp::LoadQtTranslation();
    for (const char* name : {"lesson.txt", "noext", "notes.dat"}) m_dir.Write(name, "E");
    m_dialog = CreateOpenPracticeFileDialog(nullptr);
    m_dialog->setDirectory(QString::fromStdString(m_dir.Path().string()));
    m_dialog->show();
    // The tests send key events, so they wait for the window to be on screen; a failed assertion
    // here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
  }

  // Finds the field by the object name that Qt's own widget dialog gives it. The result is null if
  // there is no such child, and the callers use it unchecked.
  QLineEdit* NameEdit() const { return m_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

  // Types text into the name field and presses Enter.
  void Type(const QString& text) {
    NameEdit()->setFocus();
    // The field starts out holding "*.txt", so its text is selected for the typed keys to replace
    // it rather than add to it.
    NameEdit()->selectAll();
    QTest::keyClicks(NameEdit(), text);
    QTest::keyClick(NameEdit(), Qt::Key_Return);
  }

  QString Path(const char* name) const { return QString::fromStdString(m_dir.File(name)); }

  // Declared before m_dialog, so it is destroyed after it: the dialog is gone before the directory
  // it shows.
  TempDir m_dir;
  std::unique_ptr<QFileDialog> m_dialog;
};

TEST_F(OpenDialog, OffersOneTextFilterAndStartsWithItsPattern) {
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("開く"));
  EXPECT_EQ(m_dialog->nameFilters(), QStringList{QStringLiteral("ﾃｷｽﾄ(*.txt)")});
  auto* filterBox = m_dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(filterBox, nullptr);
  EXPECT_EQ(filterBox->count(), 1);
  EXPECT_EQ(filterBox->currentText(), QStringLiteral("ﾃｷｽﾄ(*.txt)"));
  EXPECT_EQ(NameEdit()->text(), QStringLiteral("*.txt"));
}

TEST_F(OpenDialog, OpensANameAsTyped) {
  for (const char* typed : {"noext", "notes.dat", "lesson.txt"}) {
    SCOPED_TRACE(typed);
    // Accepting a name hides the dialog, so each round has to show it again.
    m_dialog->show();
    Type(QString::fromLatin1(typed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_dialog->isVisible(); }, 2000));
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    // The path must match the typed name exactly: "noext" gains no ".txt", and "notes.dat" opens
    // although the filter does not list it.
    EXPECT_EQ(m_dialog->selectedFiles(), QStringList{Path(typed)});
  }
}

TEST_F(OpenDialog, ATypedPatternFiltersTheListInsteadOfOpening) {
  auto* model = m_dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  Type(QStringLiteral("*"));
  EXPECT_TRUE(m_dialog->isVisible()) << "a pattern opens nothing";
  EXPECT_EQ(model->nameFilters(), QStringList{QStringLiteral("*")});
  Type(QStringLiteral("*.dat *.txt"));
  // One typed text can hold several patterns: the space splits it into two filters, kept in the
  // order typed.
  EXPECT_EQ(model->nameFilters(), (QStringList{QStringLiteral("*.dat"), QStringLiteral("*.txt")}));
  EXPECT_TRUE(m_dialog->isVisible());
}

TEST_F(OpenDialog, SpeaksJapanese) {
  auto* buttons = m_dialog->findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  // Looked up by its standard role and not by its text, which depends on the language.
  QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
  ASSERT_NE(cancel, nullptr);
  EXPECT_NE(cancel->text(), QStringLiteral("Cancel")) << "Qt's own Japanese translation is loaded";
}

}  // namespace
