// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ui_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <string_view>

namespace {

// The language part of a locale name: "ja" of "ja_JP.UTF-8@x".
std::string_view LanguagePart(std::string_view locale) {
  // Without a separator find_first_of returns npos and substr keeps the whole string, so a bare
  // "ja" stays "ja".
  return locale.substr(0, locale.find_first_of("_.@"));
}

UiLanguage LanguageOf(std::string_view language) {
  return language == "ja" ? UiLanguage::kJapanese : UiLanguage::kEnglish;
}

const char* FirstSet(const EnvironmentReader& read, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = read(name);
    // A variable set to the empty string counts as unset, and the search goes on to the next name.
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

}  // namespace

UiLanguage LanguageFromEnvironment(const EnvironmentReader& read) {
  const char* locale = FirstSet(read, {"LC_ALL", "LC_MESSAGES", "LANG"});
  if (locale == nullptr) return UiLanguage::kJapanese;
  const std::string_view language = LanguagePart(locale);
  // Tested before LANGUAGE is read: LANG=C with LANGUAGE=en still gives Japanese. "C.UTF-8" lands
  // here too, its language part being "C".
  if (language == "C" || language == "POSIX") return UiLanguage::kJapanese;
  if (const char* preferred = FirstSet(read, {"LANGUAGE"})) {
    const std::string_view list(preferred);
    // Only the first entry decides: "fr:ja" yields "fr" and so English, although ja follows.
    return LanguageOf(LanguagePart(list.substr(0, list.find(':'))));
  }
  return LanguageOf(language);
}

UiLanguage LanguageFromEnvironment() {
  return LanguageFromEnvironment([](const char* name) { return std::getenv(name); });
}

std::string LanguageCode(UiLanguage language) {
  return language == UiLanguage::kJapanese ? "ja" : "en";
}

bool InstallTranslations(QCoreApplication& app, UiLanguage language) {
  const QString code = QString::fromStdString(LanguageCode(language));
  auto* qt = new QTranslator(&app);
  // A failed load here is tolerated; only the program's own translation decides the result.
  if (qt->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt);
  }
  auto* own = new QTranslator(&app);
  if (!own->load(QStringLiteral(":/i18n/sorvane_") + code + QStringLiteral(".qm"))) return false;
  // Installed after Qt's translator because Qt searches the latest one first, so the program's
  // texts win where both have an entry.
  QCoreApplication::installTranslator(own);
  return true;
}
