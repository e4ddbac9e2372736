// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/file_dialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

const QString& TextFilter() {
  static const QString filter = QStringLiteral("ﾃｷｽﾄ(*.txt)");
  return filter;
}

OpenFileDialogHook& Hook() {
  static OpenFileDialogHook hook;
  return hook;
}

bool IsPattern(const QString& name) {
  return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// Qt's own dialog with two habits of the classic open dialog: a pattern
// typed into the name field filters the list, and a name is taken as typed.
class PracticeFileDialog final : public QFileDialog {
 public:
  explicit PracticeFileDialog(QWidget* parent) : QFileDialog(parent, QStringLiteral("開く")) {
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog runs in this process's event loop, so the send loop's
    // timer keeps ticking while it is open.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ReadOnly, true);
    setNameFilter(TextFilter());
    if (QLineEdit* edit = NameEdit(); edit != nullptr) {
      edit->setText(QStringLiteral("*.txt"));
      edit->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched == NameEdit()) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && IsPattern(NameEdit()->text())) {
        ShowMatching(NameEdit()->text());
        return true;
      }
    }
    return QFileDialog::eventFilter(watched, event);
  }

  void accept() override {
    if (QLineEdit* edit = NameEdit(); edit != nullptr && IsPattern(edit->text())) {
      ShowMatching(edit->text());
      return;
    }
    QFileDialog::accept();
  }

 private:
  QLineEdit* NameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

  // Lists the files that match the typed patterns; the filter box keeps its
  // choice, as in the classic dialog.
  void ShowMatching(const QString& typed) {
    auto* model = findChild<QFileSystemModel*>();
    if (model == nullptr) return;
    model->setNameFilterDisables(false);
    model->setNameFilters(typed.split(QLatin1Char(' '), Qt::SkipEmptyParts));
  }
};

}  // namespace

std::unique_ptr<QFileDialog> CreateOpenPracticeFileDialog(QWidget* parent) {
  return std::make_unique<PracticeFileDialog>(parent);
}

QString GetOpenPracticeFileName(QWidget* parent) {
  if (Hook()) return Hook()(parent);
  std::unique_ptr<QFileDialog> dialog = CreateOpenPracticeFileDialog(parent);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  return dialog->selectedFiles().front();
}

void SetOpenFileDialogHook(OpenFileDialogHook hook) {
  Hook() = std::move(hook);
}
