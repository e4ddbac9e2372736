#include "platform/file_dialog.h"

#include <QFileDialog>

namespace {

OpenFileDialogHook& Hook() {
  static OpenFileDialogHook hook;
  return hook;
}

}  // namespace

QString GetOpenPracticeFileName(QWidget* parent) {
  if (Hook()) return Hook()(parent);
  QFileDialog dialog(parent, QStringLiteral("開く"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(QStringLiteral("ﾃｷｽﾄ(*.txt) (*.txt)"));
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // Qt's own dialog: it runs in this process's event loop, so the send
  // loop's timer keeps ticking while it is open.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ReadOnly, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

void SetOpenFileDialogHook(OpenFileDialogHook hook) {
  Hook() = std::move(hook);
}
