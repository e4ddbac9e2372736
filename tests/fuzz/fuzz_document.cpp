// SPDX-License-Identifier: GPL-3.0-or-later
// The document driven by a script of edits, plays, loads and layouts, next
// to a plain model of what it must hold: the text keeps only practice
// characters, never more than 65,536; the play position never passes the
// text's end; GetSentLine copies the played part only; and the view's kept
// layout always equals a layout from the first character.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/sent_text_layout.h"
#include "fuzz_support.h"
#include "platform/files/binary_file.h"
#include "support/full_layout.h"
#include "text/pellaton_doc.h"

namespace {

// Reads the script: each step is one byte naming the operation and the
// bytes it takes. A script that runs out ends the run.
class Script {
 public:
  Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Done() const { return m_at >= m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::string Bytes(size_t count) {
    count = std::min(count, m_size - std::min(m_at, m_size));
    std::string bytes(reinterpret_cast<const char*>(m_data + m_at), count);
    m_at += count;
    return bytes;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

struct Model {
  std::string text;
  size_t played = 0;
  std::string raw;

  // A lone LF is a line end, CR; the LF of CR LF is dropped.
  void Append(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (text.size() == CPellatonDoc::kMaxTextLength) return;
      const char ch = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r') ? '\r' : bytes[i];
      if (CPellatonDoc::IsPracticeChar(ch)) text += ch;
    }
  }
};

void CheckSentLine(const CPellatonDoc& doc, const Model& model, uint32_t count, uint32_t start) {
  std::vector<char> line(count + 1, 'x');
  const int used = doc.GetSentLine(line.data(), count, start);
  const size_t from = std::min<size_t>(start, model.played);
  const std::string rest = model.text.substr(from, std::min<size_t>(count, model.played - from));
  const std::string shown = rest.substr(0, rest.find('\r'));
  FUZZ_CHECK(std::string(line.data()) == shown);
  FUZZ_CHECK(static_cast<size_t>(used) == shown.size() + (shown.size() < rest.size() ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzFolder folder;
  auto doc = std::make_unique<CPellatonDoc>();
  Model model;
  SentTextLayout layout;
  Script script(data, size);
  while (!script.Done()) {
    switch (script.Byte() % 8) {
      case 0: {
        const char ch = static_cast<char>(script.Byte());
        const bool fits =
            model.text.size() < CPellatonDoc::kMaxTextLength && CPellatonDoc::IsPracticeChar(ch);
        FUZZ_CHECK(doc->AppendChar(ch) == (fits ? 1 : 0));
        // One character is taken as it is: only AppendText reads an LF as a
        // line end.
        if (fits) model.text += ch;
        break;
      }
      case 1: {
        const std::string bytes = script.Bytes(script.Byte());
        const size_t before = model.text.size();
        model.Append(bytes);
        FUZZ_CHECK(static_cast<size_t>(doc->AppendText(bytes.data(), static_cast<uint32_t>(bytes.size()))) ==
                   model.text.size() - before);
        break;
      }
      case 2: {  // many copies of one byte, to reach the text's limit
        const size_t count = size_t{script.Byte()} * 512;
        const std::string bytes(count, static_cast<char>(script.Byte()));
        model.Append(bytes);
        doc->AppendText(bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
      }
      case 3:
        for (int n = script.Byte(); n > 0; --n) {
          const char expected = model.played < model.text.size() ? model.text[model.played++] : '\0';
          FUZZ_CHECK(doc->NextChar() == expected);
        }
        break;
      case 4:
        doc->ClearText();
        model.text.clear();
        model.played = 0;
        break;
      case 5: {  // load a file of the next bytes, repeated, then convert it
        const std::string once = script.Bytes(script.Byte());
        std::string bytes;
        for (int copy = script.Byte() % 4; copy >= 0; --copy) bytes += once;
        BinaryFile file;
        FUZZ_CHECK(file.OpenRead(folder.Write("lesson.txt", bytes.data(), bytes.size())));
        LoadArchive archive(file);
        doc->Serialize(archive);
        model.raw = bytes.substr(0, CPellatonDoc::kRawBufferSize);
        FUZZ_CHECK(doc->RawByteCount() == model.raw.size());
        const size_t before = model.text.size();
        model.Append(model.raw);
        FUZZ_CHECK(static_cast<size_t>(doc->ConvertLoadedFile()) == model.text.size() - before);
        break;
      }
      case 6: {
        const uint32_t count = script.Byte();
        const uint32_t start = script.Byte() * 257u;
        CheckSentLine(*doc, model, count, start);
        break;
      }
      case 7: {
        const uint32_t charsPerLine = script.Byte() % 100;
        layout.Update(*doc, charsPerLine);
        const std::vector<uint32_t> full = FullLayout(*doc, charsPerLine);
        FUZZ_CHECK(layout.LineCount() == static_cast<int>(full.size()));
        for (size_t n = 0; n < full.size(); ++n) FUZZ_CHECK(layout.LineStart(static_cast<int>(n)) == full[n]);
        break;
      }
    }
    FUZZ_CHECK(doc->TextLength() == model.text.size());
    FUZZ_CHECK(doc->TextLength() <= CPellatonDoc::kMaxTextLength);
    FUZZ_CHECK(doc->PlayPosition() == model.played);
  }
  FUZZ_CHECK(doc->Text() == model.text);
  return 0;
}
