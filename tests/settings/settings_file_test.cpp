// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/recording_wave_out.h"
#include "sound/morse_sound.h"
#include "support/ordinary_user.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "text/random_text.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<unsigned> values) {
  std::string bytes;
  for (unsigned value : values) bytes += static_cast<char>(value);
  return bytes;
}

const std::string kFirstRun = Bytes({0x07, 0x20, 0x03, 0x05});

size_t EntriesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The two objects as the main frame holds them when it loads: the sounder at
// its starting speed 10 and tone 800 (playing into a recorder, so no audio
// device is opened), the generator with alphabet and spaces on.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest()
      : m_config("XDG_CONFIG_HOME", m_dir.Path().string()),
        m_sound(std::make_unique<CMorseSound>(std::make_unique<RecordingWaveOut>())),
        m_random(1, 0, 1) {}

  std::string FilePath() const { return m_dir.File("Sorvane.ini"); }

  void ExpectSettings(uint32_t speed, uint32_t tone, int alphabet, int numbers, int spaces) const {
    EXPECT_EQ(m_sound->GetSpeed(), speed);
    EXPECT_EQ(m_sound->GetTone(), tone);
    int a = -1, n = -1, s = -1;
    m_random.GetConfig(&a, &n, &s);
    EXPECT_EQ(a, alphabet);
    EXPECT_EQ(n, numbers);
    EXPECT_EQ(s, spaces);
  }

  TempDir m_dir;
  ScopedEnvironment m_config;
  std::unique_ptr<CMorseSound> m_sound;
  CRandomText m_random;
};

struct Fixture {
  const char* name;
  std::optional<std::string> file;  // nullopt: no settings file
  uint32_t speed, tone;
  int alphabet, numbers, spaces;
  std::string savedBack;
};

void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

class SettingsFixtures : public SettingsFileTest, public ::testing::WithParamInterface<Fixture> {};

TEST_P(SettingsFixtures, LoadsThenSavesBack) {
  const Fixture& f = GetParam();
  if (f.file) m_dir.Write("Sorvane.ini", *f.file);
  LoadSettings(*m_sound, m_random);
  ExpectSettings(f.speed, f.tone, f.alphabet, f.numbers, f.spaces);
  SaveSettings(*m_sound, m_random);
  EXPECT_EQ(TempDir::Read(FilePath()), f.savedBack);
  EXPECT_EQ(EntriesIn(m_dir.Path()), 1u) << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    SettingsFile, SettingsFixtures,
    ::testing::Values(Fixture{"no_file", std::nullopt, 7, 800, 1, 0, 1, kFirstRun},
                      Fixture{"everything_on", Bytes({0x1E, 0xDC, 0x05, 0x07}), 30, 1500, 1, 1, 1,
                              Bytes({0x1E, 0xDC, 0x05, 0x07})},
                      Fixture{"no_class_means_alphabet", Bytes({0x07, 0x20, 0x03, 0x04}), 7, 800, 1, 0, 1,
                              kFirstRun},
                      Fixture{"high_bits_ignored", Bytes({0x07, 0x20, 0x03, 0xFA}), 7, 800, 0, 1, 0,
                              Bytes({0x07, 0x20, 0x03, 0x02})},
                      Fixture{"speed_off_the_table", Bytes({0x08, 0x20, 0x03, 0x05}), 8, 800, 1, 0, 1,
                              Bytes({0x08, 0x20, 0x03, 0x05})},
                      Fixture{"tone_off_the_table", Bytes({0x0A, 0xFF, 0xFF, 0x03}), 10, 65535, 1, 1, 0,
                              Bytes({0x0A, 0xFF, 0xFF, 0x03})},
                      Fixture{"longer_file_cut_to_four", Bytes({0x0F, 0x58, 0x02, 0x03, 0x0A, 0xFF}), 15, 600,
                              1, 1, 0, Bytes({0x0F, 0x58, 0x02, 0x03})},
                      Fixture{"short_file_is_no_file", Bytes({0x1E, 0xDC, 0x05}), 7, 800, 1, 0, 1, kFirstRun},
                      Fixture{"empty_file_is_no_file", std::string(), 7, 800, 1, 0, 1, kFirstRun},
                      Fixture{"speed_zero_raised", Bytes({0x00, 0x20, 0x03, 0x05}), 3, 800, 1, 0, 1,
                              Bytes({0x03, 0x20, 0x03, 0x05})},
                      Fixture{"speed_two_raised", Bytes({0x02, 0x20, 0x03, 0x05}), 3, 800, 1, 0, 1,
                              Bytes({0x03, 0x20, 0x03, 0x05})},
                      Fixture{"speed_three_kept", Bytes({0x03, 0xF4, 0x01, 0x05}), 3, 500, 1, 0, 1,
                              Bytes({0x03, 0xF4, 0x01, 0x05})}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsFileTest, WithoutAFileOnlyTheSpeedChanges) {
  m_sound->SetTone(600);
  m_random.Configure(0, 1, 0);
  LoadSettings(*m_sound, m_random);
  ExpectSettings(7, 600, 0, 1, 0);
}

TEST_F(SettingsFileTest, SavesTheValuesInForce) {
  m_sound->SetSpeed(0x114);  // only the low eight bits fit
  m_sound->SetTone(0x12345);
  m_random.Configure(0, 1, 1);
  SaveSettings(*m_sound, m_random);
  EXPECT_EQ(TempDir::Read(FilePath()), Bytes({0x14, 0x45, 0x23, 0x06}));
}

TEST_F(SettingsFileTest, AFolderInPlaceOfTheFileGivesDefaultsAndStays) {
  fs::create_directory(FilePath());
  m_sound->SetSpeed(20);
  LoadSettings(*m_sound, m_random);
  ExpectSettings(7, 800, 1, 0, 1);
  SaveSettings(*m_sound, m_random);
  EXPECT_TRUE(fs::is_directory(FilePath()));
  EXPECT_EQ(EntriesIn(m_dir.Path()), 1u);
}

TEST_F(SettingsFileTest, AFifoInPlaceOfTheFileIsLeftAloneWithoutWaiting) {
  ASSERT_EQ(::mkfifo(FilePath().c_str(), 0600), 0);
  // Nobody reads the FIFO: a save that opened it for writing would wait for
  // ever, and the program with it as it quits.
  auto save = std::async(std::launch::async, [this] {
    LoadSettings(*m_sound, m_random);
    SaveSettings(*m_sound, m_random);
  });
  if (save.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the save waits for a reader";
    TempDir::Read(FilePath());  // lets it go
  }
  save.get();
  ExpectSettings(7, 800, 1, 0, 1);
  struct stat info {};
  ASSERT_EQ(::lstat(FilePath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(EntriesIn(m_dir.Path()), 1u);
}

TEST_F(SettingsFileTest, AReadErrorGivesTheDefaults) {
  // /proc/self/mem opens as a regular file, but reading its first page fails.
  fs::create_symlink("/proc/self/mem", FilePath());
  m_sound->SetTone(600);
  LoadSettings(*m_sound, m_random);
  ExpectSettings(7, 600, 1, 0, 1);
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFile) {
  const std::string old = Bytes({0x1E, 0xDC, 0x05, 0x07});
  m_dir.Write("Sorvane.ini", old);
  m_sound->SetSpeed(5);
  // With a file size limit of 0 every write fails, even for root, which
  // folder permissions would not stop.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  SaveSettings(*m_sound, m_random);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(TempDir::Read(FilePath()), old);
  EXPECT_EQ(EntriesIn(m_dir.Path()), 1u) << "no temporary file left behind";
}

// How the save treats what the user set up in the file system, tried as an
// ordinary user (the tests may run as root, whom no permission stops).
struct FileSystemCase {
  const char* name;
  // Makes the setting in folder (the user's XDG_CONFIG_HOME, owned by the
  // user); returns the file whose bytes the save should leave as expected.
  std::function<std::string(const fs::path& folder)> prepare;
  bool written;  // false: the old bytes stay
  mode_t mode;   // the mode the file has afterwards
};

void PrintTo(const FileSystemCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsFileSystem : public SettingsFileTest, public ::testing::WithParamInterface<FileSystemCase> {};

const std::string kOldBytes = Bytes({0x1E, 0xDC, 0x05, 0x07});

std::string OwnFile(const fs::path& path, mode_t mode) {
  std::ofstream(path, std::ios::binary) << kOldBytes;
  GiveToOrdinaryUser(path);
  ::chmod(path.c_str(), mode);
  return path.string();
}

TEST_P(SettingsFileSystem, SavesAsAPlainWriteWouldWithoutItsRisks) {
  const FileSystemCase& c = GetParam();
  GiveToOrdinaryUser(m_dir.Path());
  const std::string file = c.prepare(m_dir.Path());
  m_sound->SetSpeed(5);
  const mode_t oldMask = ::umask(022);
  ASSERT_TRUE(RunAsOrdinaryUser([&] {
    SaveSettings(*m_sound, m_random);
    return true;
  }));
  ::umask(oldMask);
  EXPECT_EQ(TempDir::Read(file), c.written ? Bytes({0x05, 0x20, 0x03, 0x05}) : kOldBytes);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, c.mode);
  if (::geteuid() == 0) {
    EXPECT_EQ(info.st_uid, kOrdinaryUser);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsFileSystem,
    ::testing::Values(FileSystemCase{"read_only_file_untouched",
                                     [](const fs::path& d) { return OwnFile(d / "Sorvane.ini", 0444); },
                                     false, 0444},
                      FileSystemCase{"private_file_keeps_its_mode",
                                     [](const fs::path& d) { return OwnFile(d / "Sorvane.ini", 0600); }, true,
                                     0600},
                      FileSystemCase{"writable_file_in_read_only_folder_written_in_place",
                                     [](const fs::path& d) {
                                       std::string file = OwnFile(d / "Sorvane.ini", 0644);
                                       ::chmod(d.c_str(), 0555);
                                       return file;
                                     },
                                     true, 0644},
                      FileSystemCase{"link_to_a_file_not_yet_made_creates_it",
                                     [](const fs::path& d) {
                                       fs::create_directory(d / "dotfiles");
                                       GiveToOrdinaryUser(d / "dotfiles");
                                       fs::create_symlink("dotfiles/sorvane", d / "Sorvane.ini");
                                       GiveToOrdinaryUser(d / "Sorvane.ini");
                                       // Made by the save; checked through the link.
                                       return (d / "Sorvane.ini").string();
                                     },
                                     true, 0644}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SettingsFileTest, SomeoneElsesFileIsNotWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file that belongs to another user";
  const std::string old = Bytes({0x1E, 0xDC, 0x05, 0x07});
  m_dir.Write("Sorvane.ini", old);  // root's, 0644
  GiveToOrdinaryUser(m_dir.Path());
  ASSERT_TRUE(RunAsOrdinaryUser([&] {
    SaveSettings(*m_sound, m_random);
    return true;
  }));
  EXPECT_EQ(TempDir::Read(FilePath()), old);
  EXPECT_EQ(EntriesIn(m_dir.Path()), 1u);
}

TEST_F(SettingsFileTest, AFolderThatCannotBeMadeSavesNothing) {
  const std::string plain = m_dir.Write("plain", "x");
  ScopedEnvironment config("XDG_CONFIG_HOME", plain + "/config");
  LoadSettings(*m_sound, m_random);
  ExpectSettings(7, 800, 1, 0, 1);
  SaveSettings(*m_sound, m_random);
  EXPECT_EQ(TempDir::Read(plain), "x");
  EXPECT_EQ(EntriesIn(m_dir.Path()), 1u);
}

TEST_F(SettingsFileTest, SaveCreatesTheMissingFolders) {
  const fs::path folder = m_dir.Path() / "a" / "b";
  ScopedEnvironment config("XDG_CONFIG_HOME", folder.string());
  EXPECT_EQ(SettingsFilePath(), (folder / "Sorvane.ini").string());
  SaveSettings(*m_sound, m_random);
  EXPECT_EQ(TempDir::Read((folder / "Sorvane.ini").string()), Bytes({0x0A, 0x20, 0x03, 0x05}));
}

TEST_F(SettingsFileTest, WithoutXdgConfigHomeTheFileIsInHomeConfig) {
  TempDir home;
  ScopedEnvironment homeVariable("HOME", home.Path().string());
  const std::string expected = (home.Path() / ".config" / "Sorvane.ini").string();
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>(""),
                                           std::optional<std::string>("relative/config")}) {
    SCOPED_TRACE(value ? "XDG_CONFIG_HOME='" + *value + "'" : "XDG_CONFIG_HOME unset");
    ScopedEnvironment config("XDG_CONFIG_HOME", value);
    EXPECT_EQ(SettingsFilePath(), expected);
  }
  ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  SaveSettings(*m_sound, m_random);
  EXPECT_EQ(TempDir::Read(expected), Bytes({0x0A, 0x20, 0x03, 0x05}));
  EXPECT_EQ(fs::status(home.Path() / ".config").permissions() & fs::perms::all, fs::perms::owner_all);
  m_sound->SetSpeed(20);
  LoadSettings(*m_sound, m_random);
  EXPECT_EQ(m_sound->GetSpeed(), 10u);
  EXPECT_EQ(EntriesIn(m_dir.Path()), 0u) << "nothing under the unused XDG_CONFIG_HOME";
}

TEST_F(SettingsFileTest, WithoutAnyFolderNothingIsReadOrWritten) {
  ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnvironment home("HOME", std::nullopt);
  EXPECT_EQ(SettingsFilePath(), "");
  LoadSettings(*m_sound, m_random);
  ExpectSettings(7, 800, 1, 0, 1);
  SaveSettings(*m_sound, m_random);  // no crash, nowhere to go
}

TEST_F(SettingsFileTest, ALinkedFileIsWrittenWhereItPoints) {
  fs::create_directory(m_dir.Path() / "dotfiles");
  const std::string target = m_dir.Write("dotfiles/sorvane", Bytes({0x1E, 0xDC, 0x05, 0x07}));
  fs::create_symlink("dotfiles/sorvane", FilePath());
  LoadSettings(*m_sound, m_random);
  m_sound->SetSpeed(15);
  SaveSettings(*m_sound, m_random);
  EXPECT_TRUE(fs::is_symlink(FilePath()));
  EXPECT_EQ(TempDir::Read(target), Bytes({0x0F, 0xDC, 0x05, 0x07}));
}

}  // namespace
