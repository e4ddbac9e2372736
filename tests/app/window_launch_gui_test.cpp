// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/sorvane_app.h"
#include "cli/command_line.h"
#include "support/message_recorder.h"

namespace {

// Started from a desktop with two files, the program tells why in a box in
// Japanese like its window, captioned with the application name.
TEST(WindowLaunch, TwoFilesAreExplainedInJapaneseInABox) {
  const CommandLine line = ParseCommandLine({"a.txt", "b.txt"});
  ASSERT_TRUE(line.windowLaunch);
  MessageRecorder messages;
  ShowWindowLaunchError();
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages().front().caption, "Tessaly");
  EXPECT_EQ(messages.Messages().front().text, "ファイルは1つしか開けません.\n\n使い方: sorvane [ファイル]");
}

}  // namespace
