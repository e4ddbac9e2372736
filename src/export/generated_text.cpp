// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/generated_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "export/export_job.h"
#include "export/practice_material.h"
#include "learn/focus.h"
#include "learn/score_history.h"
#include "platform/audio/wave_out.h"
#include "render/audio_export.h"
#include "render/speech.h"
#include "text/generators/koch_text.h"
#include "text/pellaton_doc.h"
#include "text/practice_text.h"
#include "text/random_text.h"
#include "text/wabun.h"

PracticeMeter::PracticeMeter(const ExportJob& job, const PracticeTiming& timing)
    : m_morse(timing),
      m_pauseSamples(
          static_cast<uint64_t>(std::llround(job.sound.speakPause.value_or(1.0) * kWaveSampleRate))) {
  // The export opens the voice again and says why when it cannot be had;
  // until then a text is measured without its answers.
  std::string error;
  m_speak = job.sound.speak && SpeechVoice::Open(*job.sound.speak, error) == SpeechVoice::Result::kOk;
}

void PracticeMeter::Add(char ch) {
  m_morse.Add(ch);
  if (!m_speak) return;
  // A word ends at a word gap, where the export speaks it (or has spoken it
  // before it was keyed: the same length either way).
  if (ch != ' ' && ch != '\r') {
    m_word += ch;
    return;
  }
  m_spokenSamples += Spoken(m_word);
  m_word.clear();
}

void PracticeMeter::Add(std::string_view keyed) {
  for (const char ch : keyed) Add(ch);
}

uint64_t PracticeMeter::Samples() const {
  return m_morse.Samples() + m_spokenSamples + (m_speak ? Spoken(m_word) : 0);
}

uint64_t PracticeMeter::Spoken(const std::string& word) const {
  // As the export's stream: a word with nothing to say gets no pause either.
  if (word.empty() || SpeechVoice::SpokenText(word).empty()) return 0;
  return m_pauseSamples + SpeechVoice::SpokenLength(word);
}

uint64_t MinutesSamples(double minutes) {
  return static_cast<uint64_t>(std::llround(minutes * 60 * kWaveSampleRate));
}

namespace {

// "1:07.3": minutes and seconds to the tenth, or "1:02:07.3" from an hour on.
std::string ClockLength(uint64_t samples) {
  const auto tenths =
      static_cast<uint64_t>(std::llround(static_cast<double>(samples) * 10 / kWaveSampleRate));
  const uint64_t seconds = tenths / 10;
  char text[40];
  if (seconds >= 3600) {
    std::snprintf(
        text, sizeof text, "%llu:%02llu:%02llu.%llu", static_cast<unsigned long long>(seconds / 3600),
        static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60),
        static_cast<unsigned long long>(tenths % 10));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60),
                  static_cast<unsigned long long>(tenths % 10));
  }
  return text;
}

// What one piece of the text is, the one that --minutes cuts at.
const char* PieceName(const ExportJob& job) {
  if (job.source.repeat > 1) return "repeated word";
  switch (job.source.material) {
    case ExportJob::Material::kQso:
      return "over";
    case ExportJob::Material::kNone:
      return "group";
    default:
      return "word";
  }
}

// The pieces of text: a contact's overs end at a line end; every other
// piece is a word, or a word and its repetitions.
size_t PieceCount(const ExportJob& job, const std::string& text) {
  const bool overs = job.source.material == ExportJob::Material::kQso;
  size_t words = 0;
  for (size_t at = text.find_first_not_of(overs ? "\r" : " \r"); at != std::string::npos;
       at = text.find_first_not_of(overs ? "\r" : " \r", at)) {
    ++words;
    at = text.find_first_of(overs ? "\r" : " \r", at);
  }
  return overs || job.source.repeat <= 1 ? words : (words + job.source.repeat - 1) / job.source.repeat;
}

std::string MinutesText(double minutes) {
  std::string text = std::to_string(minutes);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string TooManyMinutes(double minutes) {
  return "--minutes " + MinutesText(minutes) + " takes more than the " +
         std::to_string(CPellatonDoc::kMaxTextLength) +
         " characters a practice text holds at this speed: give fewer minutes";
}

// Appends one keyed byte (a Wabun sign is no practice character of the
// window's, so AppendChar would refuse it); false once the text is full.
bool AppendKeyed(CPellatonDoc& doc, char ch) {
  return doc.AppendKeyedText(std::string_view(&ch, 1)) != 0;
}

// Groups of the same length until the recording lasts target samples.
bool FillFixedGroups(CPellatonDoc& doc, const std::function<char()>& draw, uint32_t groupLength,
                     uint64_t target, PracticeMeter& length) {
  auto append = [&](char ch) {
    if (!AppendKeyed(doc, ch)) return false;
    length.Add(ch);
    return true;
  };
  for (bool first = true;; first = false) {
    if (!first && !append(' ')) return false;
    for (uint32_t i = 0; i < groupLength; ++i) {
      if (!append(draw())) return false;
    }
    if (length.Samples() >= target) return true;
  }
}

// Random practice's own groups until the recording lasts target samples: a
// group ends where a space is drawn; without spaces every character ends one.
bool FillRandomGroups(CPellatonDoc& doc, CRandomText& random, uint64_t target, PracticeMeter& length) {
  int spaces = 0;
  random.GetConfig(nullptr, nullptr, &spaces);
  for (;;) {
    const char ch = random.NextRandomChar();
    if ((ch == ' ' || spaces == 0) && length.Samples() >= target) return true;
    if (doc.AppendChar(ch) == 0) return false;
    length.Add(ch);
  }
}

// The characters random practice draws from: the letters and the digits, as
// its classes say.
std::string RandomCharacters(int alphabet, int numbers) {
  std::string characters;
  if (alphabet != 0) characters += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (numbers != 0 || characters.empty()) characters += "0123456789";
  return characters;
}

// The weights of --focus weak come from the scores kept so far; a history
// that cannot be read weighs every character alike.
std::vector<HistoryEntry> FocusHistory(const std::string& focus) {
  std::vector<HistoryEntry> entries;
  if (focus != "weak" || ScoreHistory::DefaultPath().empty()) return entries;
  HistoryWarnings warnings;
  std::string error;
  ScoreHistory(ScoreHistory::DefaultPath()).ReadRecent(kFocusSessions, entries, warnings, error);
  return entries;
}

// The keyed bytes of the kana Wabun practice draws from: Wabun lesson
// --koch's, or the whole syllabary's.
std::string WabunSigns(const ExportJob& job) {
  const std::u32string_view kana =
      job.source.koch ? kWabunLessonOrder.substr(0, *job.source.koch) : kWabunKana;
  std::string signs;
  for (const char32_t sign : kana) signs += WabunSignByte(std::u32string_view(&sign, 1));
  return signs;
}

}  // namespace

std::string FillGeneratedText(const ExportJob& job, CRandomText& random, const PracticeTiming& timing,
                              CPellatonDoc& doc) {
  if (job.source.material != ExportJob::Material::kNone) return FillPracticeMaterial(job, timing, doc);
  // A seed given replaces the time of day, so that the same seed gives the
  // same text.
  if (job.seed) CRandomText::Seed(*job.seed);
  const std::string wabunSigns = job.source.wabun ? WabunSigns(job) : std::string();
  int alphabet = 1;
  int numbers = 0;
  random.GetConfig(&alphabet, &numbers, nullptr);
  if (job.source.groups && job.source.random) random.Configure(alphabet, numbers, 0);  // the spaces are ours
  std::function<char()> draw = [&random] { return random.NextRandomChar(); };
  if (job.source.koch) draw = [lesson = *job.source.koch] { return DrawKochChar(lesson); };
  if (job.source.wabun) {
    draw = [&wabunSigns] {
      return wabunSigns[static_cast<size_t>(CRandomText::Draw(static_cast<int>(wabunSigns.size())))];
    };
  }
  const std::string focusCharacters = job.source.koch ? std::string(kKochOrder.substr(0, *job.source.koch))
                                                      : RandomCharacters(alphabet, numbers);
  std::vector<uint32_t> weights;
  if (!job.source.focus.empty()) {
    const std::string lessonName =
        job.source.koch ? "Koch lesson " + std::to_string(*job.source.koch) : std::string("random practice");
    if (std::string error = FocusError(focusCharacters, job.source.focus, lessonName); !error.empty())
      return error;
    weights = FocusWeights(focusCharacters, job.source.focus, FocusHistory(job.source.focus));
    draw = [&focusCharacters, &weights] { return DrawWeighted(focusCharacters, weights); };
  }
  const uint32_t groupLength = job.source.groups.value_or(kKochGroupLength);
  // Focused random practice comes in groups of its own length, as Koch's.
  const bool ownGroups =
      job.source.random && !job.source.groups && job.source.focus.empty() && !job.source.wabun;

  if (!job.source.minutes) {
    const uint32_t count = job.source.count.value_or(kRandomFillLength);
    if (ownGroups) {
      FillRandomText(doc, random, static_cast<int>(count));
    } else if (job.source.koch && job.source.focus.empty() && !job.source.wabun) {
      FillKochText(doc, *job.source.koch, count, groupLength);
    } else {
      doc.ClearText();
      for (uint32_t i = 0; i < count; ++i)
        AppendKeyed(doc, i % (groupLength + 1) == groupLength ? ' ' : draw());
    }
    return {};
  }
  doc.ClearText();
  PracticeMeter length(job, timing);
  const uint64_t target = MinutesSamples(*job.source.minutes);
  const bool filled = ownGroups ? FillRandomGroups(doc, random, target, length)
                                : FillFixedGroups(doc, draw, groupLength, target, length);
  if (filled) return {};
  return TooManyMinutes(*job.source.minutes);
}

std::string RepeatWords(const ExportJob& job, const PracticeTiming& timing, CPellatonDoc& doc) {
  if (job.source.repeat <= 1) return {};
  const std::string text = doc.Text().substr(doc.PlayPosition());
  const uint64_t target = job.source.minutes ? MinutesSamples(*job.source.minutes) : 0;
  PracticeMeter length(job, timing);
  std::string repeated;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find_first_of(" \r", at), text.size());
    const std::string word = text.substr(at, end - at);
    for (uint32_t i = 0; i < job.source.repeat && !word.empty(); ++i) repeated += (i == 0 ? "" : " ") + word;
    at = end + 1;
    if (job.source.minutes && !word.empty()) {
      for (size_t i = length.Characters(); i < repeated.size(); ++i) length.Add(repeated[i]);
      if (length.Samples() >= target) break;
    }
    if (end < text.size()) repeated += text[end];
  }
  if (repeated.size() > CPellatonDoc::kMaxTextLength) {
    return "--repeat " + std::to_string(job.source.repeat) + " takes more than the " +
           std::to_string(CPellatonDoc::kMaxTextLength) + " characters a practice text holds: give " +
           (job.source.minutes ? "fewer minutes" : "a shorter text");
  }
  doc.ClearText();
  doc.AppendKeyedText(repeated);
  return {};
}

std::string MinutesOverrunWarning(const ExportJob& job, const PracticeTiming& timing,
                                  const CPellatonDoc& doc) {
  if (!job.source.minutes) return {};
  const std::string text = doc.Text().substr(doc.PlayPosition());
  PracticeMeter length(job, timing);
  length.Add(text);
  if (length.Samples() <= MinutesSamples(*job.source.minutes) || PieceCount(job, text) > 1) return {};
  const std::string piece = PieceName(job);
  return "warning: the recording lasts " + ClockLength(length.Samples()) + ", longer than --minutes " +
         MinutesText(*job.source.minutes) + ": its lead-in and its first " + piece + " alone take that long";
}
