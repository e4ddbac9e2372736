// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QToolBar>

#include "platform/ui/file_dialog.h"
#include "res/command_ids.h"
#include "support/frame_fixture.h"

namespace {

class PracticeCommandsTest : public FrameFixture {
 protected:
  void TearDown() override {
    SetOpenFileDialogHook({});
    FrameFixture::TearDown();
  }

  // Runs the open command with the file dialog answering path (empty:
  // cancelled).
  void OpenThroughDialog(const std::string& path) {
    SetOpenFileDialogHook([path](QWidget*) { return QString::fromStdString(path); });
    Frame()->Action(cmd::kFileOpen)->trigger();
  }

  struct Snapshot {
    uint8_t mode;
    std::string text;
    uint32_t played;
    QString caption;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() const {
    return {Frame()->GetMode(), Doc()->Text(), Doc()->PlayPosition(), Frame()->windowTitle()};
  }
};

TEST_F(PracticeCommandsTest, FileInputBeforeAnyLoadIsOneSpace) {
  Start();
  Frame()->Action(cmd::kFileInput)->trigger();
  EXPECT_EQ(Doc()->Text(), " ");
  EXPECT_EQ(Frame()->GetMode(), 2);
}

TEST_F(PracticeCommandsTest, RandomFillsAThousandFreshCharacters) {
  Start();
  Frame()->Action(cmd::kRandom)->trigger();
  std::string first = Doc()->Text();
  EXPECT_EQ(first.size(), 1000u);
  EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ "), std::string::npos);
  Frame()->Action(cmd::kRandom)->trigger();
  EXPECT_EQ(Doc()->TextLength(), 1000u);
  EXPECT_NE(Doc()->Text(), first) << "the generator's sequence goes on";
}

TEST_F(PracticeCommandsTest, ModeCommandsLetTheSoundingCharacterFinish) {
  Start();
  QTest::keyClick(View(), Qt::Key_T);
  ASSERT_TRUE(WaitFor([&] { return m_device->Buffers().size() == 1; }));
  Frame()->Action(cmd::kRandom)->trigger();
  QTest::qWait(40);
  EXPECT_EQ(m_device->Buffers().size(), 1u) << "the new text waits for the buffer in flight";
  EXPECT_EQ(Doc()->PlayPosition(), 0u);
  m_device->FinishPlaying();
  ASSERT_TRUE(WaitFor([&] { return Doc()->PlayPosition() == 1; }));
  EXPECT_EQ(m_device->Buffers().size(), 2u);
}

TEST_F(PracticeCommandsTest, OpeningAFileSwitchesToFileInputAndTitlesTheWindow) {
  Start();
  Frame()->Action(cmd::kRandom)->trigger();
  OpenThroughDialog(m_files.Write("lesson.part.txt", "CQ CQ\r\nDE JA1ZZ\r\n"));
  EXPECT_EQ(Frame()->GetMode(), 2);
  EXPECT_TRUE(Frame()->Action(cmd::kFileInput)->isChecked());
  EXPECT_FALSE(Frame()->Action(cmd::kRandom)->isChecked());
  EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("lesson.part - Sorvane"));
  EXPECT_EQ(Doc()->Text(), " CQ CQ\rDE JA1ZZ\r");
  EXPECT_EQ(Doc()->PlayPosition(), 0u) << "the view starts empty";
  OpenThroughDialog(m_files.Write("README", "E"));
  EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("README - Sorvane"))
      << "a name without a dot is taken whole";
}

TEST_F(PracticeCommandsTest, FilesAreReadAsFilteredBytes) {
  Start();
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"Shift-JIS text", "\x83\x65\x83\x58\x83\x67 QRV?", " eXg QRV?"},
      {"empty file", "", " "},
      {"lines ended in LF, as Linux writes them", "CQ CQ\nDE JA1ZZ\n", " CQ CQ\rDE JA1ZZ\r"},
      {"200 KB of letters", std::string(200000, 'K'), " " + std::string(65535, 'K')},
  };
  for (const Case& c : cases) {
    OpenThroughDialog(m_files.Write("fixture.txt", c.bytes));
    EXPECT_EQ(Doc()->Text(), c.text) << c.name;
    EXPECT_TRUE(m_messages.Messages().empty()) << c.name;
  }
}

TEST_F(PracticeCommandsTest, FilesThatCannotBeOpenedChangeNothing) {
  Start();
  OpenThroughDialog(m_files.Write("first.txt", "ABC"));
  QTest::keyClick(View(), Qt::Key_E);  // file mode: not appended
  std::string fifo = m_files.File("pipe.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Snapshot before = Take();
  for (const std::string& path : {m_files.File("missing.txt"), m_files.Path().string(), fifo}) {
    OpenThroughDialog(path);
    EXPECT_TRUE(Take() == before) << path;
  }
  ASSERT_EQ(m_messages.Messages().size(), 3u);
  for (const auto& message : m_messages.Messages()) {
    EXPECT_EQ(message.text, "ファイルをオープンできません.");
    EXPECT_EQ(message.caption, "Tessaly");
  }
  Frame()->Action(cmd::kFileInput)->trigger();
  EXPECT_EQ(Doc()->Text(), " ABC") << "the bytes loaded before stay";
}

TEST_F(PracticeCommandsTest, ReadErrorIsReportedAndChangesNothing) {
  Start();
  OpenThroughDialog(m_files.Write("first.txt", "ABC"));
  const Snapshot before = Take();
  OpenThroughDialog("/proc/self/mem");  // opens, then fails to read
  EXPECT_TRUE(Take() == before);
  ASSERT_EQ(m_messages.Messages().size(), 1u);
  EXPECT_NE(m_messages.Messages()[0].text.find("ファイルを読み込めません."), std::string::npos);
  Frame()->Action(cmd::kFileInput)->trigger();
  EXPECT_EQ(Doc()->Text(), " ABC") << "the bytes loaded before are whole";
}

TEST_F(PracticeCommandsTest, CancellingTheDialogKeepsTheTypedText) {
  Start();
  QTest::keyClick(View(), Qt::Key_Q);
  const Snapshot before = Take();
  OpenThroughDialog("");
  EXPECT_TRUE(Take() == before);
  EXPECT_TRUE(m_messages.Messages().empty());
}

TEST_F(PracticeCommandsTest, FileInputAgainReplaysFromTheStart) {
  Start();
  OpenThroughDialog(m_files.Write("e.txt", "EE"));
  for (uint32_t played = 1; played <= 3; ++played) {
    ASSERT_TRUE(WaitFor([&] { return Doc()->PlayPosition() == played; }));
    m_device->FinishPlaying();
  }
  Frame()->Action(cmd::kFileInput)->trigger();
  EXPECT_EQ(Doc()->Text(), " EE");
  EXPECT_EQ(Doc()->PlayPosition(), 0u);
}

}  // namespace
