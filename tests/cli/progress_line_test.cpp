// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// What the progress line writes, read back from a pipe, with a clock the
// test moves by hand.
class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLineTest() { EXPECT_EQ(::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC), 0); }
  ~ProgressLineTest() override {
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
  }

  std::string Written() {
    std::string text;
    char block[256];
    ssize_t got = 0;
    while ((got = ::read(m_pipe[0], block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
    return text;
  }

  ProgressLine::Clock Clock() {
    return [this] { return m_now; };
  }

  int m_pipe[2] = {-1, -1};
  std::chrono::steady_clock::time_point m_now{};
};

TEST_F(ProgressLineTest, DrawsAtOnceThenAtMostEveryIntervalAndAlwaysTheEnd) {
  ProgressLine line(m_pipe[1], Clock());
  line.Update(1, 300);
  EXPECT_EQ(Written(), "\r1/300 characters (0%)") << "the first character shows at once";
  m_now += ProgressLine::kInterval - 1ms;
  line.Update(2, 300);
  EXPECT_EQ(Written(), "") << "not within the interval";
  m_now += 1ms;
  line.Update(3, 300);
  EXPECT_EQ(Written(), "\r3/300 characters (1%)") << "once the interval is over, however few characters";
  line.Update(300, 300);
  EXPECT_EQ(Written(), "\r300/300 characters (100%)") << "the last character always";
  static_assert(ProgressLine::kInterval <= 1s, "a slow export moves at least once a second");
}

TEST_F(ProgressLineTest, ClearsWhatItShowedOnceAndNothingElse) {
  {
    ProgressLine quiet(m_pipe[1], Clock());
    quiet.Clear();
  }
  EXPECT_EQ(Written(), "") << "nothing shown, nothing to wipe";
  {
    ProgressLine line(m_pipe[1], Clock());
    line.Update(1, 2);
    Written();
    line.Clear();
    EXPECT_EQ(Written(), "\r\033[K");
  }
  EXPECT_EQ(Written(), "") << "the destructor does not wipe twice";
  {
    ProgressLine line(m_pipe[1], Clock());
    line.Update(1, 2);
    Written();
  }
  EXPECT_EQ(Written(), "\r\033[K") << "an early return wipes through the destructor";
}

}  // namespace
