// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/answer_key.h"
#include "render/audio_export.h"
#include "render/band_conditions.h"
#include "render/band_noise.h"
#include "render/clean_tone.h"
#include "render/fist.h"
#include "sound/soft_edges.h"

class AudioFileWriter;

// What an export adds to the classic stream. All off (the default) leaves the
// sounder's samples as they are.
struct PracticeSound {
  double edgeMilliseconds = 0;       // 0 to SoftEdges::kMaxMilliseconds
  std::optional<double> noiseRatio;  // decibels, tone over band noise
  uint64_t noiseSeed = BandNoise::kDefaultSeed;
  bool speak = false;            // speak each word after it (SpeechVoice opened)
  double speakPauseSeconds = 1;  // between a word and its spoken answer
  // With speak: the answer comes first, then the pause, then the word; text
  // is the practice text from where the stream starts, whose words it
  // speaks before they are keyed.
  bool speakBefore = false;
  std::string text;
  uint32_t chapterMinutes = 0;  // 0: one file
  bool key = false;             // collect a timed key for each file
  uint64_t leadInSamples = 0;   // of silence at the start of every file
  // The marks from the sine in full precision, for files of 16-bit samples;
  // off, they are the sounder's 8-bit steps.
  bool cleanTone = false;
  // Fading, other stations, static and drift (BandConditions), and the
  // chirp of each mark (CleanTone); both need cleanTone.
  BandConditionSettings band;
  double chirpHertz = 0;
  // A human hand's spread of mark and gap lengths in percent (Fist); needs
  // cleanTone.
  double fistPercent = 0;
  // The noise's peak the mix leaves room for (see NoisePeak); 0 before it
  // is known.
  double noisePeak = 0;
};

// The peak the band noise of sound is held to: 7 of its standard
// deviations. The noise is Gaussian, so a sample beyond that comes once in
// some 2,400 hours, and is then held at full scale; finding the actual peak
// would cost a second pass through the whole noise.
double NoisePeak(const PracticeSound& sound, uint32_t tone);

// Where a recording cut into chapters goes: one file per chapter, opened in
// turn, each put in place as soon as it is complete.
class ChapterOutput {
 public:
  virtual ~ChapterOutput() = default;
  // The writer of chapter index (from 0), which will get samples samples;
  // null, with the reason in error, when it cannot be opened. The output
  // keeps the writer until Close.
  virtual AudioFileWriter* Open(size_t index, uint64_t samples, std::string& error) = 0;
  // Puts chapter index in place once its writer has finished, with its key
  // (its cues, in samples of the chapter, and its part of the practice
  // text). False, with the reason in error, when it could not.
  virtual bool Close(size_t index, const std::vector<KeyCue>& cues, const std::string& text,
                     std::string& error) = 0;
  // Why writing chapter index failed, naming its file.
  virtual std::string WriteError(size_t index) const = 0;
  // The bytes of the chapters written so far, the one open included.
  virtual uint64_t BytesWritten() const = 0;
};

// Where the recording is cut and how long its parts are, worked out by a
// measuring run before anything is written (a WAV header states its length
// first).
struct ChapterPlan {
  std::vector<uint64_t> chapterSamples;  // one entry per file
  // For each chapter after the first, how many characters came before it.
  std::vector<uint64_t> cuts;
  // The length of each spoken answer, in order.
  std::vector<uint64_t> speechSamples;

  uint64_t TotalSamples() const;
};

// The export's stream with soft edges, spoken answers, band noise and
// chapters. A word is a run of characters other than space and carriage
// return; after it come a pause and the word spoken, then the word gap. A
// chapter is cut before the word gap after the first word that ends once the
// chapter has lasted chapterMinutes. Every chapter starts with the lead-in
// (the noise alone, with noise), and every chapter but the first with the
// word gap after it, then a word. A chapter that would
// hold no word joins the one before it. With a key, each file's cues are
// timed in that file, and each spoken answer is a cue of its own, "WORD
// (spoken)".
//
// Measuring (no plan given) counts the samples and makes the plan; rendering
// follows a plan made from the same text and sound.
class PracticeStream final : public PracticeSink {
 public:
  // Measures.
  explicit PracticeStream(const PracticeSound& sound);
  // Renders into output's chapters; tone is the sounder's, which the noise
  // surrounds.
  PracticeStream(const PracticeSound& sound, uint32_t tone, const ChapterPlan& plan, ChapterOutput& output);
  ~PracticeStream() override;

  bool Begin(char ch, uint32_t unitSamples) override;
  bool Append(const uint8_t* samples, size_t count) override;
  bool Finish() override;
  std::string Error() const override { return m_error; }
  uint64_t Position() const override { return m_chapterSamples; }
  KeyCueCollector* Cues() override { return m_sound.key && !Measuring() ? &m_cues : nullptr; }
  uint64_t BytesWritten() const override { return Measuring() ? 0 : m_output->BytesWritten(); }

  // The plan a measuring run made, once it has finished.
  const ChapterPlan& Plan() const { return m_plan; }

 private:
  bool Measuring() const { return m_output == nullptr; }
  bool EndWord();
  // The answer to word, spoken: after a pause or, speaking before the
  // word, followed by it.
  bool Speak(const std::string& word);
  bool CutHere() const;
  bool Cut();
  bool StartChapter();
  bool OpenChapter();
  bool CloseChapter();
  bool Emit(std::vector<float>& samples);
  bool EmitSilence(uint64_t count);
  void CloseLastChapterOfPlan();

  PracticeSound m_sound;
  ChapterPlan m_plan;  // made when measuring, followed when rendering
  ChapterOutput* m_output = nullptr;
  AudioFileWriter* m_writer = nullptr;
  SoftEdges m_edges;
  std::optional<CleanTone> m_cleanTone;
  std::optional<Fist> m_fist;
  std::unique_ptr<BandNoise> m_noise;
  std::unique_ptr<BandConditions> m_band;
  uint64_t m_streamSamples = 0;  // written so far, all chapters
  double m_gain = 1;
  std::string m_word;
  std::string_view m_pattern;
  uint32_t m_unit = 0;
  uint64_t m_characters = 0;
  uint64_t m_chapterSamples = 0;
  uint64_t m_wordsInChapter = 0;
  bool m_chapterStarted = false;
  size_t m_chapter = 0;
  size_t m_spoken = 0;
  std::vector<float> m_block;
  std::vector<int16_t> m_quantised;
  KeyCueCollector m_cues;     // of the chapter being written
  std::string m_chapterText;  // the characters of the chapter being written
  std::string m_error;
};
