#include "app/practice_file.h"

#include "platform/binary_file.h"
#include "text/pellaton_doc.h"

PracticeFileLoad LoadPracticeFile(CPellatonDoc& doc, const std::string& path, std::string& error) {
  BinaryFile file;
  if (!file.OpenRead(path)) return PracticeFileLoad::kCannotOpen;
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

std::string PracticeFileTitle(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}
