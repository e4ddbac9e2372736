// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/files/audio_file.h"
#include "render/practice_timing.h"

class CPellatonDoc;
struct CliText;
class KeyCueCollector;
class OutputFile;

// What to render and where. The output is opened by the caller (so that it
// can refuse the input file and clean up on a signal) and committed by it.
struct ExportRequest {
  AudioFormat format = AudioFormat::kWav;
  PracticeTiming timing;
  uint32_t tone = 0;  // hertz
  // Given, it gets every character with where its samples start: the cues
  // of a timed answer key.
  KeyCueCollector* cues = nullptr;
  // Called after every character with the characters rendered so far and in
  // all, and the bytes of audio written so far; the receiver decides how
  // often to show it.
  std::function<void(uint32_t done, uint32_t total, uint64_t bytes)> progress;
  // The serial number of an Ogg stream (see AudioFileOptions::oggSerial).
  std::optional<uint32_t> oggSerial;
};

// The length in samples of the recording of doc's text from its play
// position to its end with timing, its lead-in included: what RenderToFile
// will write.
uint64_t RecordingSamples(const CPellatonDoc& doc, const PracticeTiming& timing);

// The same, a character at a time, for a text being made to a length.
class RecordingLength {
 public:
  explicit RecordingLength(const PracticeTiming& timing) : m_keying(timing), m_leadIn(timing.leadInSamples) {}
  void Add(char ch);
  // What the characters added so far take, the lead-in included.
  uint64_t Samples() const { return m_leadIn + m_samples; }
  // How many characters were added.
  size_t Characters() const { return m_characters; }

 private:
  PracticeKeying m_keying;
  uint64_t m_leadIn;
  uint64_t m_samples = 0;
  size_t m_characters = 0;
  bool m_longLetterGap = true;  // as a new sounder starts
};

// Why a recording of samples is refused for format: its size in bytes (for
// WAV) or samples, its length in time, and the limit it passes.
std::string TooLongText(uint64_t samples, AudioFormat format);

// Where the rendered characters of an export go, one after the other.
class PracticeSink {
 public:
  virtual ~PracticeSink() = default;
  // Called before ch is rendered at unitSamples samples per unit. False when
  // the sink failed (Error() says why).
  virtual bool Begin(char ch, uint32_t unitSamples) = 0;
  // The samples the sounder rendered for the character begun last.
  virtual bool Append(const uint8_t* samples, size_t count) = 0;
  // Called after the last character.
  virtual bool Finish() = 0;
  virtual std::string Error() const = 0;
  // Where the next sample goes in the file being written, in samples.
  virtual uint64_t Position() const = 0;
  // The cues of the file being written, or null when no key is made.
  virtual KeyCueCollector* Cues() = 0;
  // The bytes written into the sink's files so far, encoded.
  virtual uint64_t BytesWritten() const = 0;
};

// Renders the practice text of doc from its play position to its end through
// a real CMorseSound into sink, with request's speed, tone and progress. False,
// with the reason in error, when the sink failed.
bool RenderPractice(CPellatonDoc& doc, const ExportRequest& request, PracticeSink& sink, std::string& error);

// Renders the practice text of doc from its play position to its end through
// a real CMorseSound into out: each character's buffer right after the
// previous one, exactly the stream the sounder renders, without the gaps the
// timer adds while playing. totalSamples is RecordingSamples(doc, request.timing),
// which the caller has checked against MaxAudioSamples(format) before opening
// out. The recording starts with the timing's lead-in of silence, and the
// speeds change as request.timing's SpeedRamp says. False, with the
// reason in error, when out or the encoder failed.
bool RenderToFile(CPellatonDoc& doc, const ExportRequest& request, uint64_t totalSamples, OutputFile& out,
                  std::string& error);

// Loads a practice text file into doc for an export: a space, then the
// file's text read with the command line's alphabet (text/cli_alphabet.h),
// which read gets whole, with what was skipped; path "-" reads standard
// input, and any other stream (a FIFO, "<(command)") is read as a file is.
// False (with a reason in error) when the file cannot be opened or
// read.
bool LoadFileInputText(CPellatonDoc& doc, const std::string& path, CliText& read, std::string& error,
                       bool wabun = false, const std::string& encoding = {});
