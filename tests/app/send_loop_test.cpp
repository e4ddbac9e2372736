// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/send_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/audio/recording_wave_out.h"
#include "sound/morse_sound.h"
#include "support/message_recorder.h"
#include "text/pellaton_doc.h"

namespace {

class SendLoopTest : public ::testing::Test {
 protected:
  SendLoopTest() {
    ResetFirstSendFlagForTesting();
    auto device = std::make_unique<RecordingWaveOut>(/*completeAtOnce=*/false);
    m_device = device.get();
    m_sound = std::make_unique<CMorseSound>(std::move(device));
  }

  void Type(const std::string& text) {
    for (char ch : text) m_doc->AppendChar(ch);
  }
  void Tick() {
    SendLoopTick(*m_sound, m_doc.get(), [this] { ++m_repaints; });
  }

  MessageRecorder m_messages;
  RecordingWaveOut* m_device = nullptr;
  std::unique_ptr<CMorseSound> m_sound;
  std::unique_ptr<CPellatonDoc> m_doc = std::make_unique<CPellatonDoc>();
  int m_repaints = 0;
};

TEST_F(SendLoopTest, EmptyTextLeavesTheFirstSendFlagSet) {
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(FirstSendFlag(), 1);
  EXPECT_EQ(m_repaints, 0);
  EXPECT_TRUE(m_device->Buffers().empty());
}

TEST_F(SendLoopTest, FirstCharacterGoesOutWhateverIsBusySays) {
  m_sound->SendChar('E');  // a buffer still playing from before the run
  ASSERT_EQ(m_sound->IsBusy(), 1);
  Type("TE");
  Tick();
  EXPECT_EQ(m_doc->PlayPosition(), 1u);
  EXPECT_EQ(FirstSendFlag(), 0);
  EXPECT_EQ(m_repaints, 1);
  Tick();
  Tick();
  EXPECT_EQ(m_doc->PlayPosition(), 1u) << "later characters wait for the done bit";
  m_device->FinishPlaying();
  Tick();
  EXPECT_EQ(m_doc->PlayPosition(), 2u);
  EXPECT_EQ(m_repaints, 2);
}

TEST_F(SendLoopTest, CharactersWithoutABufferStillAdvanceAndRepaint) {
  Type("E<E >");
  Tick();  // E
  m_device->FinishPlaying();
  Tick();  // '<': no buffer
  EXPECT_EQ(m_doc->PlayPosition(), 2u);
  EXPECT_EQ(m_repaints, 2);
  Tick();  // E, one-unit gap
  m_device->FinishPlaying();
  Tick();  // space: silent while the gap is short
  Tick();  // '>'
  EXPECT_EQ(m_doc->PlayPosition(), 5u);
  EXPECT_EQ(m_device->Buffers().size(), 2u);
  EXPECT_EQ(m_repaints, 5);
}

TEST_F(SendLoopTest, PlayedOutTextSendsNothing) {
  Type("T");
  Tick();
  m_device->FinishPlaying();
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(m_device->Buffers().size(), 1u);
  EXPECT_EQ(m_repaints, 1);
}

TEST_F(SendLoopTest, RefillWhileBusyWaitsForTheDoneBit) {
  Type("TTT");
  Tick();
  m_doc->ClearText();
  Type("M");
  Tick();
  EXPECT_EQ(m_device->Buffers().size(), 1u);
  m_device->FinishPlaying();
  Tick();
  ASSERT_EQ(m_device->Buffers().size(), 2u);
  EXPECT_EQ(m_doc->PlayPosition(), 1u) << "the first character of the new text went out";
}

TEST_F(SendLoopTest, AFailedWriteStopsTheLoop) {
  m_device->writeResult = kWaveOutNoDevice;
  Type("EEE");
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(m_doc->PlayPosition(), 1u);
  EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{"Error@Write"});
}

TEST(SendLoopNesting, TicksInsideTheErrorBoxSendNothing) {
  ResetFirstSendFlagForTesting();
  auto device = std::make_unique<RecordingWaveOut>(false);
  device->writeResult = kWaveOutNoDevice;
  CMorseSound sound(std::move(device));
  auto doc = std::make_unique<CPellatonDoc>();
  for (char ch : std::string("EEE")) doc->AppendChar(ch);
  int boxes = 0;
  // The box runs a nested loop, as a modal message box does; its ticks land
  // while the first tick is still inside SendChar.
  SetMessageBoxPresenter([&](const std::string&, const std::string&) {
    ++boxes;
    for (int i = 0; i < 3; ++i) SendLoopTick(sound, doc.get(), {});
  });
  SendLoopTick(sound, doc.get(), {});
  SetMessageBoxPresenter({});
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(doc->PlayPosition(), 1u);
}

}  // namespace
