// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/practice_text.h"

#include "platform/files/binary_file.h"
#include "platform/ui/message_box.h"
#include "text/pellaton_doc.h"
#include "text/random_text.h"

void BuildFileInputText(CPellatonDoc& doc) {
  doc.ClearText();
  doc.AppendChar(' ');
  doc.ConvertLoadedFile();
}

void FillRandomText(CPellatonDoc& doc, CRandomText& random, int count) {
  doc.ClearText();
  for (int i = 0; i < count; ++i) doc.AppendChar(random.NextRandomChar());
}

namespace {

PracticeFileLoad LoadOpenedFile(CPellatonDoc& doc, BinaryFile& file, std::string& error) {
  try {
    LoadArchive archive(file);
    doc.Serialize(archive);
    archive.Close();
  } catch (const FileError& failure) {
    error = failure.what();
    return PracticeFileLoad::kReadError;
  }
  file.Close();
  return PracticeFileLoad::kLoaded;
}

}  // namespace

PracticeFileLoad LoadPracticeFile(CPellatonDoc& doc, const std::string& path, std::string& error) {
  BinaryFile file;
  if (!file.OpenRead(path)) return PracticeFileLoad::kCannotOpen;
  return LoadOpenedFile(doc, file, error);
}

PracticeFileLoad LoadPracticeStream(CPellatonDoc& doc, const std::string& path, std::string& error) {
  BinaryFile file;
  if (!file.OpenReadStream(path)) return PracticeFileLoad::kCannotOpen;
  return LoadOpenedFile(doc, file, error);
}

PracticeFileLoad LoadPracticeStandardInput(CPellatonDoc& doc, std::string& error) {
  BinaryFile file;
  if (!file.OpenStandardInput()) return PracticeFileLoad::kCannotOpen;
  return LoadOpenedFile(doc, file, error);
}

bool OpenPracticeFile(CPellatonDoc& doc, const std::string& path, bool namePath) {
  const std::string where = namePath ? "\n" + path : std::string();
  std::string error;
  switch (LoadPracticeFile(doc, path, error)) {
    case PracticeFileLoad::kCannotOpen:
      ShowMessageBox("ファイルをオープンできません." + where);
      return false;
    case PracticeFileLoad::kReadError:
      ShowMessageBox("ファイルを読み込めません." + where + "\n" + error);
      return false;
    case PracticeFileLoad::kLoaded:
      break;
  }
  doc.SetTitle(PracticeFileTitle(path));
  return true;
}

std::string PracticeFileTitle(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}
