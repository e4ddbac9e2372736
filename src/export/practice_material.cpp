// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/practice_material.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "export/export_job.h"
#include "export/generated_text.h"
#include "platform/audio/wave_out.h"
#include "render/audio_export.h"
#include "text/cli_alphabet.h"
#include "text/generators/koch_text.h"
#include "text/generators/practice_words.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"

namespace {

// The most a word list is read of: a list longer than a practice text holds
// would not be used.
constexpr std::streamsize kMaxListBytes = 1 << 20;
// Draws of a callsign before the Koch lesson is found to have too few
// characters for one.
constexpr int kCallAttempts = 10000;

bool ReadWordList(const std::string& path, std::vector<std::string>& words, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "--words: cannot open the word list '" + path + "'";
    return false;
  }
  std::string bytes(static_cast<size_t>(kMaxListBytes), '\0');
  file.read(bytes.data(), kMaxListBytes);
  bytes.resize(static_cast<size_t>(file.gcount()));
  if (file.bad()) {
    error = "--words: cannot read the word list '" + path + "'";
    return false;
  }
  words = WordsOfList(bytes);
  return true;
}

// The words to draw from, those of the Koch lesson only when one is given.
bool WordsToDraw(const ExportJob& job, std::vector<std::string>& words, std::string& error) {
  if (job.source.material == ExportJob::Material::kAbbreviations) {
    words = CwAbbreviations();
  } else if (!job.source.wordList.empty()) {
    if (!ReadWordList(job.source.wordList, words, error)) return false;
  } else {
    words = CommonWords();
  }
  if (job.source.koch) {
    const std::string_view allowed = kKochOrder.substr(0, *job.source.koch);
    std::erase_if(words, [&](const std::string& word) { return !UsesOnly(word, allowed); });
  }
  if (!words.empty()) return true;
  error = std::string(NamesOf(job.source.material).option) + ": no word " +
          (job.source.wordList.empty() ? std::string("of its list") : "of '" + job.source.wordList + "'") +
          (job.source.koch ? " uses only the characters of Koch lesson " + std::to_string(*job.source.koch)
                           : " can be sent");
  return false;
}

// The next item of material, with what parts it from the next.
using Source = std::function<bool(std::string&, std::string&)>;

Source MakeSource(const ExportJob& job, PracticeDraw& draw, std::string& error) {
  switch (job.source.material) {
    case ExportJob::Material::kCalls: {
      const std::string allowed = job.source.koch ? std::string(kKochOrder.substr(0, *job.source.koch)) : "";
      return [&draw, allowed](std::string& item, std::string& why) {
        for (int attempt = 0; attempt < kCallAttempts; ++attempt) {
          item = RandomCallsign(draw, allowed.empty());
          if (allowed.empty() || UsesOnly(item, allowed)) return true;
        }
        why = "--calls: the characters of the Koch lesson (" + allowed +
              ") make no callsign: a call needs a digit";
        return false;
      };
    }
    case ExportJob::Material::kQso:
      return [&draw](std::string& item, std::string&) {
        item = RandomQso(draw);
        return true;
      };
    default: {
      auto words = std::make_shared<std::vector<std::string>>();
      if (!WordsToDraw(job, *words, error)) return nullptr;
      return [&draw, words](std::string& item, std::string&) {
        item = draw.Pick(*words);
        return true;
      };
    }
  }
}

// An over handed on at the end of a contact cut short: its last sign, K or
// KN, becomes SK, and an over without one gets it.
std::string ClosingOver(const std::string& over) {
  std::string closing = over;
  for (const char* sign : {" KN", " K"}) {
    if (closing.ends_with(sign)) {
      closing.resize(closing.size() - std::string_view(sign).size());
      break;
    }
  }
  if (!closing.ends_with("{SK}")) closing += " {SK}";
  return closing;
}

enum class OversFill { kMore, kReached, kFull };

// Appends the overs of contact (one a line) to doc until the recording
// reaches target samples: the over that reaches it ends the contact with
// SK (ClosingOver), the text then ending within one over of the minutes.
OversFill AppendOversToMinutes(const std::string& contact, uint64_t target, PracticeMeter& length,
                               CPellatonDoc& doc) {
  for (size_t start = 0; start < contact.size();) {
    const size_t end = std::min(contact.find('\n', start), contact.size());
    const std::string over = contact.substr(start, end - start);
    start = end + 1;
    const bool last = start >= contact.size();
    std::string keyed = ReadCliText(over + '\n', false).text;
    if (!last) {
      // Measured as it would end the contact: whether this over is the one
      // that reaches the minutes.
      const std::string closing = ReadCliText(ClosingOver(over) + '\n', false).text;
      PracticeMeter closed = length;
      closed.Add(closing);
      if (closed.Samples() >= target) keyed = closing;
    }
    if (doc.TextLength() + keyed.size() > CPellatonDoc::kMaxTextLength) return OversFill::kFull;
    doc.AppendKeyedText(keyed);
    length.Add(keyed);
    if (length.Samples() >= target) return OversFill::kReached;
  }
  return OversFill::kMore;
}

}  // namespace

std::string FillPracticeMaterial(const ExportJob& job, const PracticeTiming& timing, CPellatonDoc& doc) {
  const uint32_t seed = job.seed ? *job.seed : std::random_device{}();
  PracticeDraw draw(seed);
  std::string error;
  const Source next = MakeSource(job, draw, error);
  if (!next) return error;
  const bool qso = job.source.material == ExportJob::Material::kQso;
  const uint32_t count = job.source.count.value_or(kRandomFillLength);
  const uint64_t target = job.source.minutes ? MinutesSamples(*job.source.minutes) : 0;
  PracticeMeter length(job, timing);
  doc.ClearText();
  const std::string tooLong = std::string(NamesOf(job.source.material).option) + " takes more than the " +
                              std::to_string(CPellatonDoc::kMaxTextLength) +
                              " characters a practice text holds: give fewer " +
                              (job.source.minutes ? "minutes" : "characters");
  for (bool first = true;; first = false) {
    std::string item;
    if (!next(item, error)) return error;
    if (qso && job.source.minutes) {
      const OversFill filled = AppendOversToMinutes(item, target, length, doc);
      if (filled == OversFill::kFull) return tooLong;
      if (filled == OversFill::kReached) return {};
      continue;
    }
    const std::string keyed = ReadCliText((first || qso ? "" : " ") + item, false).text;
    if (doc.TextLength() + keyed.size() > CPellatonDoc::kMaxTextLength) {
      if (!job.source.minutes && !first) return {};
      return tooLong;
    }
    doc.AppendKeyedText(keyed);
    length.Add(keyed);
    if (job.source.minutes ? length.Samples() >= target : doc.TextLength() >= count) return {};
  }
}
