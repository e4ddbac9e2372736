// SPDX-License-Identifier: GPL-3.0-or-later
// A practice text file of any bytes, loaded and turned into the text of file
// input as the open command, the command line and the WAV export do: the
// text is a space and then the practice characters of the first 131,072
// bytes, in order, at most 65,536 characters in all.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"

namespace {

// The file is the input after its first byte, repeated as many times as
// that byte says plus one, so that short inputs reach the limits too.
std::string FileBytes(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  const std::string once(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string bytes;
  for (int copy = 0; copy <= data[0] % 64; ++copy) bytes += once;
  return bytes;
}

std::string ExpectedText(const std::string& bytes) {
  std::string text = " ";
  const size_t read = std::min<size_t>(bytes.size(), CPellatonDoc::kRawBufferSize);
  for (size_t i = 0; i < read && text.size() < CPellatonDoc::kMaxTextLength; ++i) {
    const char ch = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r') ? '\r' : bytes[i];
    if (CPellatonDoc::IsPracticeChar(ch)) text += ch;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzFolder folder;
  static const auto doc = std::make_unique<CPellatonDoc>();
  const std::string bytes = FileBytes(data, size);
  const std::string path = folder.Write("lesson.txt", bytes.data(), bytes.size());

  std::string error;
  FUZZ_CHECK(LoadPracticeFile(*doc, path, error) == PracticeFileLoad::kLoaded);
  FUZZ_CHECK(error.empty());
  FUZZ_CHECK(doc->RawByteCount() == std::min<size_t>(bytes.size(), CPellatonDoc::kRawBufferSize));
  BuildFileInputText(*doc);

  const std::string text = doc->Text();
  FUZZ_CHECK(text.size() <= CPellatonDoc::kMaxTextLength);
  FUZZ_CHECK(std::all_of(text.begin(), text.end(), CPellatonDoc::IsPracticeChar));
  FUZZ_CHECK(text == ExpectedText(bytes));
  FUZZ_CHECK(doc->PlayPosition() == 0);
  return 0;
}
