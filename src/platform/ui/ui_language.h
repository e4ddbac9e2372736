// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

class QCoreApplication;

// The language the windows speak. Japanese is the program's own language: it
// is what a plain C or POSIX locale gets, besides every ja locale.
enum class UiLanguage { kJapanese, kEnglish };

// Reads a variable of the environment; null when unset.
using EnvironmentReader = std::function<const char*(const char* name)>;

// The language for the desktop's locale, by one rule for both windows. The
// locale is the first set of LC_ALL, LC_MESSAGES and LANG; when it is unset,
// C or POSIX the answer is Japanese. Otherwise LANGUAGE, a list of
// languages by preference, decides when set (as gettext and Qt read it),
// else the locale: Japanese for "ja" (ja, ja_JP.UTF-8, ...), English for
// every other.
UiLanguage LanguageFromEnvironment(const EnvironmentReader& read);
UiLanguage LanguageFromEnvironment();

// "ja" or "en": the suffix of the translation files.
std::string LanguageCode(UiLanguage language);

// Installs the program's translation (":/i18n/sorvane_CODE.qm") and Qt's own
// for its dialogs and buttons into app. False when the program's was not
// found.
bool InstallTranslations(QCoreApplication& app, UiLanguage language);
