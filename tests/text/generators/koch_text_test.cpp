// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/morse_reference.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// The Koch order, less '=' and '/', with the apostrophe last.
const std::string kOrder = "KMURESNAPTLWI.JZFOY,VG5Q92H38B?47C1D60X'";

// Exports read the settings file: each test has an empty folder of its own.
class KochExport : public ::testing::Test {
 protected:
  KochExport() : m_config("XDG_CONFIG_HOME", m_dir.Path().string()) {}

  // Exports arguments into OUT.wav at a fast speed; returns the answer key
  // printed on standard output, without its line end.
  std::string Export(const std::string& name, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--wav", m_dir.File(name), "--speed", "60"});
    std::string out, err;
    EXPECT_EQ(RunTool(arguments, out, err), 0) << err;
    EXPECT_TRUE(!out.empty() && out.back() == '\n');
    return out.empty() ? out : out.substr(0, out.size() - 1);
  }
  std::vector<uint8_t> Samples(const std::string& name) const {
    return WavSamples(TempDir::Read(m_dir.File(name)));
  }

  TempDir m_dir;
  ScopedEnvironment m_config;
};

TEST_F(KochExport, DrawsOnlyTheLessonsCharactersInGroupsOfFive) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    size_t lesson, count;
  };
  const Case cases[] = {
      {"lesson 2", {"--koch", "2", "--count", "600"}, 2, 600},
      // Its 28 draws come up with all five only most of the time: seeded.
      {"lesson 5, a short last group", {"--koch=5", "--count=33", "--seed=1"}, 5, 33},
      {"lesson 40, every character", {"--koch", "40", "--count", "1200"}, 40, 1200},
      {"default count", {"--koch", "3"}, 3, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Export("k.wav", c.arguments);
    ASSERT_EQ(text.size(), c.count);
    const std::string allowed = kOrder.substr(0, c.lesson);
    std::string seen;
    for (size_t i = 0; i < text.size(); ++i) {
      if (i % 6 == 5) {
        EXPECT_EQ(text[i], ' ') << "at " << i;
      } else {
        EXPECT_NE(allowed.find(text[i]), std::string::npos) << "'" << text[i] << "' at " << i;
        if (seen.find(text[i]) == std::string::npos) seen += text[i];
      }
    }
    EXPECT_EQ(seen.size(), c.lesson) << "every character of the lesson comes up: " << seen;
    EXPECT_EQ(Samples("k.wav"), morse_reference::LeadIn(morse_reference::Stream(text, 60, 800)))
        << "the recording keys the key";
  }
}

TEST_F(KochExport, TheSameSeedGivesTheSameFile) {
  for (const char* practice : {"--koch=12", "--random"}) {
    SCOPED_TRACE(practice);
    const std::string first = Export("a.wav", {practice, "--seed", "4242", "--count", "200"});
    const std::string again = Export("b.wav", {practice, "--seed", "4242", "--count", "200"});
    const std::string other = Export("c.wav", {practice, "--seed", "4243", "--count", "200"});
    EXPECT_EQ(first.size(), 200u);
    EXPECT_EQ(TempDir::Read(m_dir.File("a.wav")), TempDir::Read(m_dir.File("b.wav")));
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
  }
}

}  // namespace
