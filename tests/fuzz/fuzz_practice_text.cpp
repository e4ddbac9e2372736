// SPDX-License-Identifier: GPL-3.0-or-later
// A practice text file of any bytes, loaded and turned into the text of file
// input as the open command does: the text is a space and then the practice
// characters of the first 131,072 bytes, in order, at most 65,536 characters
// in all. The same file read by an export with the command line's alphabet:
// a space and the text read, as far as the document holds it, every
// character of which the sounder keys or takes as a gap or a switch, and
// what the window would send of a plain ASCII file among it, in order.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "render/audio_export.h"
#include "sound/keying_table.h"
#include "text/cli_alphabet.h"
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

  CliText read;
  FUZZ_CHECK(LoadFileInputText(*doc, path, read, error));
  FUZZ_CHECK(read.skipped.Total() <= read.characters && read.text.size() <= read.characters);
  const std::string exported = doc->Text();
  FUZZ_CHECK(exported.size() == std::min<size_t>(read.text.size() + 1, CPellatonDoc::kMaxTextLength));
  FUZZ_CHECK(exported == (" " + read.text).substr(0, exported.size()));
  FUZZ_CHECK(std::all_of(read.text.begin(), read.text.end(), [](char ch) {
    return ch == ' ' || ch == '\r' || ch == '<' || ch == '>' || !MorsePattern(ch).empty();
  }));
  const std::string head = bytes.substr(0, CPellatonDoc::kRawBufferSize);
  const bool plainAscii = std::none_of(head.begin(), head.end(), [](char ch) {
    return ch == '{' || ch == '}' || ch == '\t' || static_cast<unsigned char>(ch) >= 0x80;
  });
  if (plainAscii) {
    std::string windowPart;
    std::copy_if(read.text.begin(), read.text.end(), std::back_inserter(windowPart),
                 CPellatonDoc::IsPracticeChar);
    FUZZ_CHECK(text.substr(1) == windowPart.substr(0, text.size() - 1));
  }
  return 0;
}
