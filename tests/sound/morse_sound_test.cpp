// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/morse_sound.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/recording_wave_out.h"
#include "support/message_recorder.h"
#include "support/morse_reference.h"

namespace {

class MorseSoundTest : public ::testing::Test {
 protected:
  MorseSoundTest() {
    auto device = std::make_unique<RecordingWaveOut>(/*completeAtOnce=*/false);
    m_device = device.get();
    m_sound = std::make_unique<CMorseSound>(std::move(device));
  }

  // Sends ch and returns the buffer it submitted (empty when none).
  std::vector<uint8_t> Send(char ch) {
    size_t before = m_device->Buffers().size();
    m_sound->SendChar(ch);
    m_device->FinishPlaying();
    return m_device->Buffers().size() == before ? std::vector<uint8_t>{} : m_device->Buffers().back();
  }

  MessageRecorder m_messages;
  RecordingWaveOut* m_device = nullptr;
  std::unique_ptr<CMorseSound> m_sound;
};

TEST_F(MorseSoundTest, StartsAtSpeedTenToneEightHundredWithLongGap) {
  EXPECT_EQ(m_sound->GetSpeed(), 10u);
  EXPECT_EQ(m_sound->GetTone(), 800u);
  EXPECT_TRUE(m_sound->HasLongLetterGap());
  EXPECT_EQ(m_sound->IsBusy(), 0) << "nothing has been submitted yet";
  EXPECT_EQ(m_device->CallCounts().open, 1);
  EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(MorseSoundTest, MarksBeginWithTheDocumentedSamples) {
  struct Case {
    uint32_t tone;
    std::vector<uint8_t> first;
  };
  for (const Case& c :
       {Case{800, {128, 135, 142, 149, 155, 161}}, Case{500, {128, 132, 136, 141, 145, 149}}}) {
    m_sound->SetTone(c.tone);
    std::vector<uint8_t> samples = Send('E');
    ASSERT_GE(samples.size(), c.first.size());
    EXPECT_EQ(std::vector<uint8_t>(samples.begin(), samples.begin() + 6), c.first) << "tone " << c.tone;
  }
}

// Every keyed character, at two speeds and both letter gaps, against the
// independent model of the Morse stream.
TEST_F(MorseSoundTest, EveryKeyedCharacterMatchesTheModel) {
  for (uint32_t speed : {10u, 30u}) {
    m_sound->SetSpeed(speed);
    for (const char* gap : {">", "<"}) {
      Send(gap[0]);
      for (const auto& [ch, pattern] : morse_reference::Patterns()) {
        EXPECT_EQ(Send(ch), morse_reference::Stream(std::string(gap) + ch, speed, 800))
            << "'" << ch << "' at speed " << speed << " after " << gap;
      }
    }
  }
}

TEST_F(MorseSoundTest, BufferLengthsFollowTheUnits) {
  struct Case {
    const char* name;
    std::string prefix;  // sent first to set the letter gap
    char ch;
    uint32_t speed;
    size_t samples;
  };
  const Case cases[] = {
      {"E, long gap", ">", 'E', 10, 17640},      {"E, short gap", "<", 'E', 10, 8820},
      {"A, long gap", ">", 'A', 10, 35280},      {"0 at speed 5", ">", '0', 5, 194040},
      {"comma at speed 5", ">", ',', 5, 194040}, {"apostrophe at speed 5", ">", '\'', 5, 194040},
      {"space, long gap", ">", ' ', 10, 30870},  {"carriage return", ">", '\r', 10, 30870},
  };
  for (const Case& c : cases) {
    m_sound->SetSpeed(c.speed);
    for (char p : c.prefix) Send(p);
    EXPECT_EQ(Send(c.ch).size(), c.samples) << c.name;
  }
}

TEST_F(MorseSoundTest, ALaysOutMarksAndGapsWithPhaseRestartingPerMark) {
  std::vector<uint8_t> a = Send('A');
  ASSERT_EQ(a.size(), 35280u);
  std::vector<uint8_t> dot = Send('E');
  // The dash restarts at i = 0, so its first dot's worth equals the dot.
  EXPECT_TRUE(std::equal(dot.begin(), dot.begin() + 4410, a.begin()));
  EXPECT_TRUE(std::all_of(a.begin() + 4410, a.begin() + 8820, [](uint8_t s) { return s == 128; }));
  EXPECT_TRUE(std::equal(dot.begin(), dot.begin() + 4410, a.begin() + 8820));
  EXPECT_EQ(a[8820], 128);
  EXPECT_TRUE(std::all_of(a.begin() + 22050, a.end(), [](uint8_t s) { return s == 128; }));
  EXPECT_TRUE(std::all_of(a.begin(), a.begin() + 4410, [](uint8_t s) { return s >= 65 && s <= 191; }));
}

TEST_F(MorseSoundTest, SmallLettersSoundAsCapitals) {
  EXPECT_EQ(Send('e'), Send('E'));
  EXPECT_EQ(Send('q'), Send('Q'));
}

TEST_F(MorseSoundTest, GapSwitchesAndUnknownBytesSubmitNothing) {
  for (char ch : {'<', '<', '>', '>', '#', '%', '{', '\n', '\0', static_cast<char>(233)}) {
    EXPECT_TRUE(Send(ch).empty()) << static_cast<int>(ch);
  }
  EXPECT_TRUE(m_sound->HasLongLetterGap());
  Send('<');
  Send('<');
  EXPECT_FALSE(m_sound->HasLongLetterGap()) << "two less-than signs leave the gap short";
  Send('#');
  EXPECT_FALSE(m_sound->HasLongLetterGap()) << "ignored bytes change nothing";
  EXPECT_TRUE(m_device->Buffers().empty());
}

TEST_F(MorseSoundTest, WordGapIsSilentWhileTheLetterGapIsShort) {
  Send('E');
  m_sound->SendChar('E');  // playing now
  ASSERT_EQ(m_sound->IsBusy(), 1);
  size_t buffers = m_device->Buffers().size();
  m_sound->SendChar('<');
  m_sound->SendChar(' ');
  m_sound->SendChar('\r');
  EXPECT_EQ(m_device->Buffers().size(), buffers);
  EXPECT_EQ(m_sound->IsBusy(), 1) << "IsBusy answers as before";
}

TEST_F(MorseSoundTest, IsBusyFollowsTheDoneBit) {
  m_sound->SendChar('T');
  EXPECT_EQ(m_sound->IsBusy(), 1);
  m_device->FinishPlaying();
  EXPECT_EQ(m_sound->IsBusy(), 0);
}

TEST_F(MorseSoundTest, SpeedAndToneApplyFromTheNextCharacter) {
  m_sound->SendChar('T');
  std::vector<uint8_t> playing = m_device->Buffers().back();
  m_sound->SetSpeed(20);
  m_sound->SetTone(1500);
  EXPECT_EQ(m_device->Buffers().back(), playing) << "the buffer in flight is left alone";
  m_device->FinishPlaying();
  EXPECT_EQ(Send('T'), morse_reference::Stream("T", 20, 1500));
}

// Marks are copied from the longest one kept for the tone: a slower speed
// (longer marks) and a change of tone, back and forth, must key the same
// samples as a fresh sounder would.
TEST_F(MorseSoundTest, MarksStayExactAcrossToneAndSpeedChanges) {
  struct Step {
    char ch;
    uint32_t speed, tone;
  };
  const Step steps[] = {{'E', 30, 800},  {'T', 30, 800}, {'T', 5, 800},  {'E', 30, 800},
                        {'E', 30, 1500}, {'0', 3, 1500}, {'T', 20, 800}, {'0', 3, 800}};
  for (const Step& step : steps) {
    m_sound->SetSpeed(step.speed);
    m_sound->SetTone(step.tone);
    EXPECT_EQ(Send(step.ch), morse_reference::Stream(std::string(1, step.ch), step.speed, step.tone))
        << step.ch << " at speed " << step.speed << ", " << step.tone << " Hz";
  }
}

TEST_F(MorseSoundTest, SpeedsBelowThreeAreKeyedAtThree) {
  for (uint32_t speed : {0u, 1u, 2u}) {
    m_sound->SetSpeed(speed);
    EXPECT_EQ(m_sound->GetSpeed(), speed) << "the setter stores the value unchanged";
    EXPECT_EQ(Send('0'), morse_reference::Stream("0", 3, 800)) << "speed " << speed;
  }
  EXPECT_LE(Send('0').size(), CMorseSound::kBufferSamples);
}

// Farnsworth timing: the marks and the gaps inside a character stay at the
// character speed; the gap after it and the word gap are units of the
// spacing speed. The lengths are worked out by hand.
TEST_F(MorseSoundTest, SpacingSpeedTimesOnlyTheGapsAfterCharactersAndWords) {
  struct Case {
    const char* name;
    uint32_t speed, spacing;
    char letterGap;                  // '>' long, '<' short
    uint32_t dot, letterGapSamples;  // of 'A': dot, gap, dash, then the letter gap
    uint32_t wordGapSamples;         // of a space
  };
  const Case cases[] = {
      {"20 spaced at 10", 20, 10, '>', 2205, 3 * 4410, 7 * 4410},
      {"18 spaced at 5", 18, 5, '>', 2450, 3 * 8820, 7 * 8820},
      {"30 spaced at 15", 30, 15, '>', 1470, 3 * 2940, 7 * 2940},
      {"20 spaced at 10, short gap", 20, 10, '<', 2205, 4410, 0},
      {"no spacing speed: all at 20", 20, 0, '>', 2205, 3 * 2205, 7 * 2205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sound->SetSpeed(c.speed);
    m_sound->SetSpacingSpeed(c.spacing);
    Send(c.letterGap);
    std::vector<uint8_t> expected;
    morse_reference::AppendMark(expected, c.dot, 800);
    morse_reference::AppendSilence(expected, c.dot);
    morse_reference::AppendMark(expected, 3 * c.dot, 800);
    morse_reference::AppendSilence(expected, c.letterGapSamples);
    EXPECT_EQ(Send('A'), expected);
    EXPECT_EQ(Send(' ').size(), c.wordGapSamples);
  }
}

TEST(MorseSoundDeviceErrors, EachFailureShowsItsMessage) {
  struct Case {
    const char* name;
    int open, prepare, write;
    std::vector<std::string> messages;
    int busyAfter;
  };
  const Case cases[] = {
      {"open fails", kWaveOutNoDevice, 0, 0, {"Error..", "Error@Write"}, 1},
      {"prepare fails", 0, kWaveOutBadHeader, 0, {"Error@PrepareHeader"}, 0},
      {"write fails", 0, 0, kWaveOutNoDevice, {"Error@Write"}, 1},
  };
  for (const Case& c : cases) {
    MessageRecorder messages;
    auto device = std::make_unique<RecordingWaveOut>();
    device->openResult = c.open;
    device->prepareResult = c.prepare;
    device->writeResult = c.write;
    CMorseSound sound(std::move(device));
    EXPECT_EQ(sound.GetSpeed(), 10u) << c.name << ": defaults are set even after a failed open";
    sound.SendChar('E');
    EXPECT_EQ(messages.Texts(), c.messages) << c.name;
    for (const auto& message : messages.Messages()) EXPECT_EQ(message.caption, "Tessaly");
    EXPECT_EQ(sound.IsBusy(), c.busyAfter) << c.name;
  }
}

}  // namespace
