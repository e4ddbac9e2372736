// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

// What the progress line writes, read back from a pipe, with a clock the
// test moves by hand.
class ProgressLineTest : public ::testing::Test {
 protected:
  // Non-blocking, so that Written() gets an error from an empty pipe and returns where it would
  // otherwise wait forever.
  ProgressLineTest() { EXPECT_EQ(::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC), 0); }
  ~ProgressLineTest() override {
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
  }

  // Drains the pipe, so each call returns just what was written since the call before. Some tests
  // call it and drop the result to get an earlier line out of the way.
  std::string Written() {
    std::string text;
    char block[256];
    ssize_t got = 0;
    while ((got = ::read(m_pipe[0], block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
    return text;
  }

  // The clock reads m_now through this at each call, so moving m_now also moves the time for a
  // line already made.
  ProgressLine::Clock Clock() {
    return [this] { return m_now; };
  }

  int m_pipe[2] = {-1, -1};
  std::chrono::steady_clock::time_point m_now{};
};

TEST_F(ProgressLineTest, DrawsAtOnceThenAtMostEveryIntervalAndAlwaysTheEnd) {
  ProgressLine line(m_pipe[1], Clock());
  line.Update(1, 300, 44);
  EXPECT_EQ(Written(), "\r1/300 characters (0%), 44 B\033[K") << "the first character shows at once";
  // One millisecond short of the interval nothing is drawn; exactly at it something is. The
  // interval counts from the last line drawn, so the Update() swallowed in between does not start
  // it anew.
  m_now += ProgressLine::kInterval - 1ms;
  line.Update(2, 300, 500);
  EXPECT_EQ(Written(), "") << "not within the interval";
  m_now += 1ms;
  line.Update(3, 300, 1500);
  EXPECT_EQ(Written(), "\r3/300 characters (1%), 1.5 kB\033[K")
      << "once the interval is over, however few characters; too soon for an estimate";
  // With kInterval at 250 ms this makes 2 s since the start. 150 of 300 in 2 s leave 2 s; a longer
  // interval would round up to 0:03.
  m_now += 1750ms;
  line.Update(150, 300, 3'200'000);
  EXPECT_EQ(Written(), "\r150/300 characters (50%), 0:02 left, 3.2 MB\033[K") << "half done in 2 s: 2 s left";
  // The clock has not moved since the last line: reaching the total overrides the interval.
  line.Update(300, 300, 6'400'000);
  EXPECT_EQ(Written(), "\r300/300 characters (100%), 6.4 MB\033[K") << "the last character always";
  static_assert(ProgressLine::kInterval <= 1s, "a slow export moves at least once a second");
}

// The time left is what the rate so far gives, rounded up to the second;
// none before the rate has settled or once all is done.
TEST(ProgressLineEstimate, IsTheRateSoFar) {
  // In the first row, 900 characters left at 100 in 10 s take 90 s. In the third, 65535 left at 3
  // s each take 196605 s.
  struct Case {
    std::chrono::milliseconds elapsed;
    uint32_t done, total;
    std::optional<std::chrono::seconds> left;
  } const cases[] = {
      {10s, 100, 1000, 90s},           {10s, 999, 1000, 1s},  // 0.01 s rounds up: not yet done
      {3s, 1, 65536, 196605s},                                // a slow start: hours
      {999ms, 10, 1000, std::nullopt},                        // not settled
      {10s, 1000, 1000, std::nullopt},                        // done
      {10s, 0, 1000, std::nullopt},                           // nothing yet to go by
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.elapsed.count()) + " ms, " + std::to_string(c.done) + "/" +
                 std::to_string(c.total));
    EXPECT_EQ(TimeLeft(c.elapsed, c.done, c.total), c.left);
  }
}

// Percent rounds down, so 65535 of 65536 is 99 %, and 0 of 0 counts as 100 %. Sizes have one
// decimal below 10 and none from there: 9,949 bytes are 9.9 kB, 9,950 are 10 kB. The step to MB
// comes at 999,950 bytes; one less is still 1000 kB. Hours show from 3600 s: 36061 s are 10:01:01.
TEST(ProgressLineText, GivesTimeAsClockAndBytesInDecimalUnits) {
  struct Case {
    uint32_t done, total;
    uint64_t bytes;
    std::optional<std::chrono::seconds> left;
    const char* text;
  } const cases[] = {
      {0, 0, 0, std::nullopt, "0/0 characters (100%), 0 B"},
      {42, 100, 999, 65s, "42/100 characters (42%), 1:05 left, 999 B"},
      {1, 100, 1000, 0s, "1/100 characters (1%), 0:00 left, 1.0 kB"},
      {1, 100, 9'949, 59s, "1/100 characters (1%), 0:59 left, 9.9 kB"},
      {1, 100, 9'950, 600s, "1/100 characters (1%), 10:00 left, 10 kB"},
      {1, 100, 999'949, 3599s, "1/100 characters (1%), 59:59 left, 1000 kB"},
      {1, 100, 999'950, 3600s, "1/100 characters (1%), 1:00:00 left, 1.0 MB"},
      {65535, 65536, 4'294'967'340ull, 36061s, "65535/65536 characters (99%), 10:01:01 left, 4.3 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.done, c.total, c.bytes, c.left), c.text);
}

TEST_F(ProgressLineTest, ClearsWhatItShowedOnceAndNothingElse) {
  {
    ProgressLine quiet(m_pipe[1], Clock());
    quiet.Clear();
  }
  EXPECT_EQ(Written(), "") << "nothing shown, nothing to wipe";
  {
    ProgressLine line(m_pipe[1], Clock());
    line.Update(1, 2, 0);
    Written();
    line.Clear();
    EXPECT_EQ(Written(), "\r\033[K");
  }
  EXPECT_EQ(Written(), "") << "the destructor does not wipe twice";
  {
    // This line ends without Clear(), so the wipe can only come from the destructor.
    ProgressLine line(m_pipe[1], Clock());
    line.Update(1, 2, 0);
    Written();
  }
  EXPECT_EQ(Written(), "\r\033[K") << "an early return wipes through the destructor";
}

}  // namespace
