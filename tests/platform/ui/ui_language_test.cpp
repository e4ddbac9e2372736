// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ui_language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The environment is handed over as a lookup function, so each row is tested without touching the
// process's real variables. The "jam_JM" row shows that a language code merely starting with "ja"
// does not count as Japanese.
TEST(UiLanguage, JapaneseForJaAndThePlainLocalesEnglishForEveryOther) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    Environment environment;
    UiLanguage language;
  } cases[] = {
      {{}, UiLanguage::kJapanese},
      {{{"LANG", "C"}}, UiLanguage::kJapanese},
      {{{"LANG", "C.UTF-8"}}, UiLanguage::kJapanese},
      {{{"LANG", "POSIX"}}, UiLanguage::kJapanese},
      {{{"LANG", "ja_JP.UTF-8"}}, UiLanguage::kJapanese},
      {{{"LANG", "ja"}}, UiLanguage::kJapanese},
      {{{"LANG", "en_US.UTF-8"}}, UiLanguage::kEnglish},
      {{{"LANG", "de_DE.UTF-8"}}, UiLanguage::kEnglish},
      {{{"LANG", "jam_JM"}}, UiLanguage::kEnglish},
      // LC_ALL before LC_MESSAGES before LANG; an empty one is unset.
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, UiLanguage::kJapanese},
      {{{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, UiLanguage::kEnglish},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", ""}}, UiLanguage::kEnglish},
      // LANGUAGE's first choice decides, but not over C.
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja:en"}}, UiLanguage::kJapanese},
      {{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en_GB:ja"}}, UiLanguage::kEnglish},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, UiLanguage::kJapanese},
  };
  for (const Case& c : cases) {
    std::string described;
    // Builds a trace such as "LANG=ja_JP.UTF-8 LC_ALL=en_GB.UTF-8 " to identify the failing row,
    // since the rows have no names.
    for (const auto& [name, value] : c.environment) described += name + "=" + value + " ";
    SCOPED_TRACE(described);
    // Behaves like getenv: null for a variable that is not set, otherwise a pointer to its text.
    // The pointer refers to the string inside the row's map, so it stays valid for the whole call.
    const auto read = [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(LanguageFromEnvironment(read), c.language);
  }
}

}  // namespace
