// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/answer_key.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/files/output_file.h"
#include "sound/keying_table.h"

void KeyCueCollector::Add(char ch, uint64_t start, uint32_t soundingSamples) {
  if (ch == ' ' || ch == '\r') {
    m_inWord = false;
    return;
  }
  if (soundingSamples == 0) return;
  if (!m_inWord) m_cues.push_back({start, start, {}});
  m_inWord = true;
  m_cues.back().endSample = start + soundingSamples;
  m_cues.back().text += ch;
}

void KeyCueCollector::AddCue(KeyCue cue) {
  m_inWord = false;
  m_cues.push_back(std::move(cue));
}

namespace {

struct KeyExtension {
  const char* extension;
  KeyFormat format;
};
constexpr KeyExtension kKeyExtensions[] = {{".srt", KeyFormat::kSrt},
                                           {".vtt", KeyFormat::kVtt},
                                           {".lrc", KeyFormat::kLrc},
                                           {".txt", KeyFormat::kText}};

// samples at sampleRate in steps of 1 / stepsPerSecond s, to the nearest.
uint64_t RoundedSteps(uint64_t samples, uint32_t sampleRate, uint32_t stepsPerSecond) {
  return (samples * stepsPerSecond + sampleRate / 2) / sampleRate;
}

// "01:02:03,456" (SubRip) or "01:02:03.456" (WebVTT).
std::string ClockTime(uint64_t samples, uint32_t sampleRate, char decimalMark) {
  const uint64_t ms = RoundedSteps(samples, sampleRate, 1000);
  char text[40];
  std::snprintf(
      text, sizeof text, "%02llu:%02llu:%02llu%c%03llu", static_cast<unsigned long long>(ms / 3600000),
      static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
      decimalMark, static_cast<unsigned long long>(ms % 1000));
  return text;
}

// "[01:02.34]": minutes, seconds and hundredths.
std::string LyricsTime(uint64_t samples, uint32_t sampleRate) {
  const uint64_t cs = RoundedSteps(samples, sampleRate, 100);
  char text[40];
  std::snprintf(text, sizeof text, "[%02llu:%02llu.%02llu]", static_cast<unsigned long long>(cs / 6000),
                static_cast<unsigned long long>(cs / 100 % 60), static_cast<unsigned long long>(cs % 100));
  return text;
}

std::string SubtitleCues(const std::vector<KeyCue>& cues, uint32_t sampleRate, char decimalMark,
                         bool numbered) {
  std::string text;
  for (size_t i = 0; i < cues.size(); ++i) {
    if (numbered) text += std::to_string(i + 1) + '\n';
    text += ClockTime(cues[i].startSample, sampleRate, decimalMark) + " --> " +
            ClockTime(cues[i].endSample, sampleRate, decimalMark) + '\n' + cues[i].text + "\n\n";
  }
  return text;
}

// A player shows a lyrics line until the next one: an empty line at each
// cue's end clears it while the gap is heard.
std::string LyricsCues(const std::vector<KeyCue>& cues, uint32_t sampleRate) {
  std::string text;
  for (const KeyCue& cue : cues) {
    text += LyricsTime(cue.startSample, sampleRate) + cue.text + '\n';
    text += LyricsTime(cue.endSample, sampleRate) + '\n';
  }
  return text;
}

// The plain key: the text as written, its CRs as LFs, each line without the
// spaces around it and the text without line ends before its first word or
// after its last. A file's text starts with the word gap before its first
// word, and a text cut to a count of characters may end in one: a learner
// comparing a copy line by line sees neither.
std::string PlainKeyText(const std::string& practiceText) {
  std::string written = WrittenText(practiceText);
  std::replace(written.begin(), written.end(), '\r', '\n');
  std::string text;
  for (size_t start = 0; start <= written.size();) {
    const size_t end = std::min(written.find('\n', start), written.size());
    const std::string_view line = std::string_view(written).substr(start, end - start);
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string_view::npos) text += line.substr(first, line.find_last_not_of(' ') + 1 - first);
    text += '\n';
    start = end + 1;
  }
  const size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos) return "\n";
  return text.substr(first, text.find_last_not_of('\n') + 1 - first) + '\n';
}

// A cue holds one word: nothing sounds in a space, but a word that only
// begins or ends with something silent is shown without it.
std::string CueText(const std::string& text) {
  const std::string written = WrittenText(text);
  const size_t first = written.find_first_not_of(" \r\n");
  if (first == std::string::npos) return {};
  return written.substr(first, written.find_last_not_of(" \r\n") + 1 - first);
}

}  // namespace

std::optional<KeyFormat> KeyFormatForPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;  // a hidden file's name is no extension
  std::string extension = name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const KeyExtension& known : kKeyExtensions) {
    if (extension == known.extension) return known.format;
  }
  return std::nullopt;
}

const char* KeyExtensionList() {
  return ".srt, .vtt, .lrc or .txt";
}

std::string AnswerKeyText(KeyFormat format, uint32_t sampleRate, const std::vector<KeyCue>& rawCues,
                          const std::string& practiceText, const std::string& lessonNote) {
  // A prosign is shown as it is written, in braces.
  std::vector<KeyCue> cues = rawCues;
  for (KeyCue& cue : cues) cue.text = CueText(cue.text);
  switch (format) {
    case KeyFormat::kSrt:
      return SubtitleCues(cues, sampleRate, ',', true);
    case KeyFormat::kVtt:
      return "WEBVTT\n\n" + SubtitleCues(cues, sampleRate, '.', false) +
             (lessonNote.empty() ? std::string() : "NOTE " + lessonNote + "\n\n");
    case KeyFormat::kLrc:
      return LyricsCues(cues, sampleRate);
    case KeyFormat::kText:
      break;
  }
  return PlainKeyText(practiceText);
}

bool PrepareAnswerKey(OutputFile& file, const std::string& path, const OutputOptions& options,
                      KeyFormat format, uint32_t sampleRate, const std::vector<KeyCue>& cues,
                      const std::string& practiceText, std::string& error, const std::string& lessonNote) {
  const std::string text = AnswerKeyText(format, sampleRate, cues, practiceText, lessonNote);
  if (!file.Open(path, options) || !file.Write(text.data(), text.size()) || !file.Prepare()) {
    error = file.FailureText();
    file.Abandon();
    return false;
  }
  return true;
}

bool WriteAnswerKey(const std::string& path, const OutputOptions& options, KeyFormat format,
                    uint32_t sampleRate, const std::vector<KeyCue>& cues, const std::string& practiceText,
                    std::string& error) {
  OutputFile file;
  if (!PrepareAnswerKey(file, path, options, format, sampleRate, cues, practiceText, error)) return false;
  if (!file.Commit()) {
    error = file.FailureText();
    return false;
  }
  return true;
}

bool KeyHoldsLessonNote(KeyFormat format) {
  return format == KeyFormat::kVtt;
}

std::string LessonSidecarPath(const std::string& keyPath) {
  return keyPath + ".lesson";
}

bool PrepareLessonSidecar(OutputFile& file, const std::string& keyPath, const OutputOptions& options,
                          const std::string& lessonNote, std::string& error) {
  const std::string text = lessonNote + '\n';
  if (!file.Open(LessonSidecarPath(keyPath), options) || !file.Write(text.data(), text.size()) ||
      !file.Prepare()) {
    error = file.FailureText();
    file.Abandon();
    return false;
  }
  return true;
}
