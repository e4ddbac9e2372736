// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/process/stop_signals.h"
#include "support/ordinary_user.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Longer than kNew on purpose: a target overwritten from its start but not cut to length would
// still end in old bytes, and the comparison with kNew would fail.
constexpr const char* kOld = "old content, longer than the new";
constexpr const char* kNew = "new";

// Uses lstat, so a symlink is reported as a link and not as what it points to. The result holds
// the file type bits as well as the permissions, which is why callers mask with 07777 or use the
// S_IS macros. A failed lstat leaves the zeroed struct, whose mode matches no file type.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode;
}

// Opens path, writes kNew and commits; false at the first step that failed.
bool WriteNew(const std::string& path, const FileIdentity* input, OutputFailure* failure = nullptr) {
  OutputFile out;
  OutputOptions options;
  options.input = input;
  // The && chain stops at the first step that returns false, so Failure() below tells why that
  // step failed. The 3 is the length of kNew without its terminating zero.
  bool ok = out.Open(path, options) && out.Write(kNew, 3) && out.Commit();
  if (failure != nullptr) *failure = out.Failure();
  return ok;
}

// Nothing but the expected names is left in the folder: no temporary file.
void ExpectOnly(const TempDir& dir, std::initializer_list<std::string> names) {
  size_t count = 0;
  // The iterator passes over "." and ".." but does report other names that start with a dot, so a
  // hidden temporary file is caught here. The lookup finds names too many, and the count after the
  // loop finds names that are missing.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    ++count;
    EXPECT_NE(std::find(names.begin(), names.end(), entry.path().filename().string()), names.end())
        << "left behind: " << entry.path();
  }
  EXPECT_EQ(count, names.size());
}

// One way the target may stand in the file system. prepare returns the path
// to write; check looks at the result.
struct TargetCase {
  const char* name;
  // Runs after input.txt has been written to the same folder, so a case can link to the input.
  std::function<std::string(const TempDir&)> prepare;
  OutputFailure expected;  // kNone: the write goes through
  std::function<void(const TempDir&)> check;
};

// GoogleTest finds this overload by its name and uses it to print the parameter; without it,
// failures would show the raw bytes of the struct.
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputFileTargets : public ::testing::TestWithParam<TargetCase> {
 protected:
  // The umask belongs to the whole process, so it is fixed here for a known result and put back in
  // TearDown for the tests that follow. With 022, a file asked for with 0666 ends up as 0644.
  void SetUp() override { m_oldMask = ::umask(022); }
  void TearDown() override { ::umask(m_oldMask); }
  TempDir m_dir;
  mode_t m_oldMask = 0;
};

TEST_P(OutputFileTargets, WritesOrRefusesWithoutHarm) {
  const TargetCase& c = GetParam();
  FileIdentity input{};
  // The input is known to the writer by its identity, not by its path. That is what lets the link
  // cases below be recognised although their names differ from input.txt.
  ASSERT_TRUE(IdentifyFile(m_dir.Write("input.txt", "practice"), input));
  std::string path = c.prepare(m_dir);
  OutputFailure failure = OutputFailure::kNone;
  // Success and the reported reason must agree: WriteNew returns true exactly in the rows that
  // expect kNone. The input is read again afterwards, so a refusal that came after the damage
  // would also fail.
  EXPECT_EQ(WriteNew(path, &input, &failure), c.expected == OutputFailure::kNone);
  EXPECT_EQ(failure, c.expected);
  EXPECT_EQ(TempDir::Read(m_dir.File("input.txt")), "practice");
  c.check(m_dir);
}

std::string Existing(const TempDir& dir, mode_t mode) {
  // The mode is set with chmod after the write, because chmod ignores the umask while the creation
  // of a file does not.
  std::string path = dir.Write("out", kOld);
  ::chmod(path.c_str(), mode);
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Output, OutputFileTargets,
    ::testing::Values(TargetCase{"missing_file_is_created_with_the_umask",
                                 [](const TempDir& d) { return d.File("out"); }, OutputFailure::kNone,
                                 [](const TempDir& d) {
                                   EXPECT_EQ(TempDir::Read(d.File("out")), kNew);
                                   // 0666 less the umask 022 gives 0644. A temporary file made
                                   // with private 0600 permissions and put in place unchanged
                                   // would fail here.
                                   EXPECT_EQ(ModeOf(d.File("out")) & 07777, 0644u);
                                   ExpectOnly(d, {"out", "input.txt"});
                                 }},
                      TargetCase{"existing_file_keeps_its_mode",
                                 [](const TempDir& d) { return Existing(d, 0600); }, OutputFailure::kNone,
                                 [](const TempDir& d) {
                                   EXPECT_EQ(TempDir::Read(d.File("out")), kNew);
                                   // 0600 differs from the 0644 that a new file gets under this
                                   // umask, so a replacement that forgot to copy the old mode
                                   // would show.
                                   EXPECT_EQ(ModeOf(d.File("out")) & 07777, 0600u);
                                   ExpectOnly(d, {"out", "input.txt"});
                                 }},
                      TargetCase{"read_only_file_is_left_alone",
                                 [](const TempDir& d) { return Existing(d, 0444); }, OutputFailure::kReadOnly,
                                 [](const TempDir& d) {
                                   // The row has no exception for root, whom the kernel would let
                                   // write to a 0444 file. The refusal is therefore expected from
                                   // the mode itself and not just from a failed open.
                                   EXPECT_EQ(TempDir::Read(d.File("out")), kOld);
                                   EXPECT_EQ(ModeOf(d.File("out")) & 07777, 0444u);
                                 }},
                      TargetCase{"symlink_is_written_through",
                                 [](const TempDir& d) {
                                   // The link text is relative, so it has to be resolved from the
                                   // folder of the link, not from the working directory of the
                                   // test.
                                   d.Write("real", kOld);
                                   fs::create_symlink("real", d.File("link"));
                                   return d.File("link");
                                 },
                                 OutputFailure::kNone,
                                 [](const TempDir& d) {
                                   EXPECT_TRUE(fs::is_symlink(d.File("link")));
                                   EXPECT_EQ(TempDir::Read(d.File("real")), kNew);
                                 }},
                      TargetCase{"dangling_symlink_creates_its_target",
                                 [](const TempDir& d) {
                                   fs::create_directory(d.Path() / "sub");
                                   // Two links in a row lead to a file that does not exist yet:
                                   // link2 to link, then link to sub/../sub/made. The writer has
                                   // to follow both and create "made" inside sub, while both links
                                   // stay links.
                                   fs::create_symlink("sub/../sub/made", d.File("link"));
                                   fs::create_symlink("link", d.File("link2"));
                                   return d.File("link2");
                                 },
                                 OutputFailure::kNone,
                                 [](const TempDir& d) {
                                   EXPECT_TRUE(fs::is_symlink(d.File("link")));
                                   EXPECT_TRUE(fs::is_symlink(d.File("link2")));
                                   EXPECT_EQ(TempDir::Read((d.Path() / "sub" / "made").string()), kNew);
                                 }},
                      TargetCase{"symlink_loop_is_refused",
                                 [](const TempDir& d) {
                                   // a points to b and b back to a, so following them never
                                   // reaches a file. The writer has to give up with an error
                                   // instead of going round forever.
                                   fs::create_symlink("b", d.File("a"));
                                   fs::create_symlink("a", d.File("b"));
                                   return d.File("a");
                                 },
                                 OutputFailure::kCannotCreate, [](const TempDir&) {}},
                      TargetCase{"hard_link_to_the_input_is_refused",
                                 [](const TempDir& d) {
                                   // A hard link is a second name for the same inode. Comparing
                                   // paths, even resolved ones, would not reveal that writing
                                   // "out" replaces or changes the lesson being read.
                                   fs::create_hard_link(d.File("input.txt"), d.File("out"));
                                   return d.File("out");
                                 },
                                 OutputFailure::kSameAsInput, [](const TempDir&) {}},
                      TargetCase{"symlink_to_the_input_is_refused",
                                 [](const TempDir& d) {
                                   fs::create_symlink(d.File("input.txt"), d.File("out"));
                                   return d.File("out");
                                 },
                                 OutputFailure::kSameAsInput, [](const TempDir&) {}},
                      TargetCase{"folder_is_refused",
                                 [](const TempDir& d) {
                                   fs::create_directory(d.Path() / "out");
                                   return d.File("out");
                                 },
                                 OutputFailure::kIsFolder,
                                 [](const TempDir& d) { EXPECT_TRUE(fs::is_directory(d.File("out"))); }},
                      TargetCase{"missing_folder_cannot_be_created_in",
                                 [](const TempDir& d) { return d.File("nowhere/out"); },
                                 OutputFailure::kCannotCreate,
                                 [](const TempDir& d) { EXPECT_FALSE(fs::exists(d.File("nowhere"))); }},
                      TargetCase{"name_at_the_file_system_limit",
                                 [](const TempDir& d) { return d.File(std::string(255, 'n')); },
                                 OutputFailure::kNone,
                                 [](const TempDir& d) {
                                   // A name of 255 bytes is the longest that common Linux file
                                   // systems take. A temporary name made by adding to it would be
                                   // too long, so this row fails if the name is not shortened
                                   // first.
                                   EXPECT_EQ(TempDir::Read(d.File(std::string(255, 'n'))), kNew);
                                   ExpectOnly(d, {std::string(255, 'n'), "input.txt"});
                                 }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(OutputFile, UnfinishedWriteIsInvisibleAndLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir.Write("out", kOld);
  {
    // The inner block ends the life of the writer before the last checks, so they see what its
    // destructor left. Write has already succeeded by then; without Commit that must not reach the
    // target.
    OutputFile out;
    ASSERT_TRUE(out.Open(path));
    ASSERT_TRUE(out.Write(kNew, 3));
    // Holds where the folder's file system supports O_TMPFILE, which makes a file without a
    // directory entry. The tests with hidden names below cover the other way.
    EXPECT_EQ(out.TemporaryName(), "") << "the new file has no name until it is complete";
    ExpectOnly(dir, {"out"});
  }  // destroyed without Commit
  EXPECT_EQ(TempDir::Read(path), kOld);
  ExpectOnly(dir, {"out"});
}

// Where the file system takes no O_TMPFILE, the temporary file has a hidden
// name, which goes with the write even when the folder moved meanwhile.
class OutputFileHiddenNames : public ::testing::Test {
 protected:
  // The switch is static and so shared by the whole process. The destructor turns it on again, or
  // later tests would silently run with hidden names too.
  OutputFileHiddenNames() { OutputFile::AllowFilesWithoutName(false); }
  ~OutputFileHiddenNames() override { OutputFile::AllowFilesWithoutName(true); }
  TempDir m_dir;
};

TEST_F(OutputFileHiddenNames, RemovedThroughTheFolderAfterItMoved) {
  fs::create_directory(m_dir.Path() / "a");
  std::string path = m_dir.Write("a/out", kOld);
  {
    OutputFile out;
    ASSERT_TRUE(out.Open(path));
    ASSERT_TRUE(out.Write(kNew, 3));
    // TemporaryName gives a bare file name, to be looked up in the target's folder. It has to
    // exist here, or the removal checked below would prove nothing.
    EXPECT_TRUE(fs::exists(m_dir.Path() / "a" / out.TemporaryName()));
    // From here the path given to Open is stale: there is no folder "a" any more. Removing the
    // hidden file by its full path would miss it, so the writer has to reach it through the folder
    // it opened.
    fs::rename(m_dir.Path() / "a", m_dir.Path() / "b");
  }
  EXPECT_EQ(TempDir::Read(m_dir.File("b/out")), kOld);
  // The {} is the end iterator, so this counts the entries of the folder. One entry means that the
  // old file is there and the hidden one is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path() / "b"), {}), 1);

  OutputFile out;
  ASSERT_TRUE(out.Open(m_dir.File("b/out")));
  ASSERT_TRUE(out.Write(kNew, 3));
  // The second half moves the folder before Commit instead of before the destructor. The final
  // rename has to work relative to the opened folder as well, or it would fail for want of "b".
  fs::rename(m_dir.Path() / "b", m_dir.Path() / "c");
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(TempDir::Read(m_dir.File("c/out")), kNew) << "the new file lands where the folder went";
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path() / "c"), {}), 1);
}

// The export's signal handler removes the hidden file through its folder, so
// a stop after the folder moved leaves nothing there either.
TEST_F(OutputFileHiddenNames, SignalHandlerRemovesItAfterTheFolderMoved) {
  fs::create_directory(m_dir.Path() / "a");
  std::string path = m_dir.Write("a/out", kOld);
  // The handler ends its process, so it has to run in a child. Leaving with _exit keeps the child
  // from running the parent's remaining tests and destructors; code 1 means that the setup failed
  // and 2 that the handler returned.
  pid_t child = ::fork();
  if (child == 0) {
    ExitOnTerminationSignals();
    OutputFile out;
    if (!out.Open(path) || !out.Write(kNew, 3) || out.TemporaryName().empty()) ::_exit(1);
    fs::rename(m_dir.Path() / "a", m_dir.Path() / "b");
    ::raise(SIGINT);
    ::_exit(2);  // not reached: the handler ends the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A process stopped by the handler exits with 128 plus the signal number, 130 for SIGINT. As the
  // destructor of the child's writer never runs, the missing hidden file below is the handler's
  // work.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
  EXPECT_EQ(TempDir::Read(m_dir.File("b/out")), kOld);
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path() / "b"), {}), 1);
}

TEST_F(OutputFileHiddenNames, LongJapaneseNameIsCutBetweenCharacters) {
  std::string name;
  while (name.size() + 3 <= 255) name += "\xE3\x81\x82";  // あ: 85 of them, 255 bytes
  std::string path = m_dir.File(name);
  OutputFile out;
  ASSERT_TRUE(out.Open(path));
  const std::string& hidden = out.TemporaryName();
  const std::string prefix = ".sorvane-" + std::to_string(::getpid()) + "-";
  // The 7 is the length of the ending, a dot and six random characters. With a pid of five digits
  // the prefix takes 15 bytes, which leaves 255 - 15 - 7 = 233; rounded down to a multiple of
  // three that is 231 bytes, or 77 characters.
  const size_t kept = (255 - prefix.size() - 7) / 3 * 3;  // whole characters
  EXPECT_LE(hidden.size(), 255u);
  EXPECT_EQ(hidden.substr(0, prefix.size() + kept), prefix + name.substr(0, kept));
  // The dot must follow the last whole character directly. One or two stray bytes of a cut
  // character would stand here instead and make the name invalid UTF-8.
  EXPECT_EQ(hidden[prefix.size() + kept], '.');
  ASSERT_TRUE(out.Write(kNew, 3) && out.Commit());
  EXPECT_EQ(TempDir::Read(path), kNew);
  ExpectOnly(m_dir, {name});
}

TEST(HiddenTemporaryName, FitsTheLimitAndKeepsWholeCharacters) {
  const std::string a3 = "\xE3\x81\x82";      // あ, three bytes
  const std::string e4 = "\xF0\x9F\x98\x80";  // an emoji, four bytes
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // With pid 42 the prefix takes 12 bytes and the ending 7, so a limit of 255 leaves 236 for the
  // name. That holds 78 characters of three bytes with two bytes unused, or exactly 59 of four
  // bytes. A limit of 24 leaves 5, enough for one character of three.
  struct Row {
    std::string name;
    size_t limit;
    std::string expected;
  } rows[] = {
      {"out.wav", 255, ".sorvane-42-out.wav.XXXXXX"},
      {std::string(255, 'n'), 255, ".sorvane-42-" + std::string(236, 'n') + ".XXXXXX"},
      {repeat(a3, 85), 255, ".sorvane-42-" + repeat(a3, 78) + ".XXXXXX"},  // 236 bytes of room: 78 characters
      {repeat(e4, 63), 255, ".sorvane-42-" + repeat(e4, 59) + ".XXXXXX"},
      {repeat(a3, 3), 24, ".sorvane-42-" + a3 + ".XXXXXX"},  // room for 5 bytes: one character
  };
  for (const Row& row : rows) {
    // The pid is an argument, so the expected names can be written out in full. The six X at the
    // end are the pattern that mkstemp replaces, and it requires them to come last.
    const std::string hidden = HiddenTemporaryName(row.name, row.limit, 42);
    EXPECT_EQ(hidden, row.expected) << row.name;
    EXPECT_LE(hidden.size(), row.limit);
  }
}

// What killed writers left is removed, and nothing else: not the files of
// a process that still runs (this one's included), not a name that only
// looks like ours, not a folder or a link.
TEST(RemoveLeftoverTemporaryFiles, RemovesOnlyTheFilesOfEndedProcesses) {
  TempDir dir;
  // A child that exits at once gives a pid that was real but has ended. The waitpid matters: until
  // its parent has waited for it, an ended process stays in the process table as a zombie.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = ".sorvane-" + std::to_string(ended) + "-";
  // The parent of the test stands for another process that is still running, next to the test's
  // own pid below.
  const std::string live = ".sorvane-" + std::to_string(::getppid()) + "-";
  const std::string own = ".sorvane-" + std::to_string(::getpid()) + "-";
  dir.Write(dead + "out.wav.Ab3xYz", "left");
  // The target name holds a dash itself, so the pid has to be read up to the first dash after the
  // prefix, not up to the last.
  dir.Write(dead + "a-b.wav.Qq1234", "left");
  dir.Write(live + "out.wav.Ab3xYz", "being written");
  dir.Write(own + "out.wav.Ab3xYz", "ours, in use");
  dir.Write(".sorvane-x1-out.wav.Ab3xYz", "not a pid");
  dir.Write(".sorvane-settings", "the user's");
  dir.Write("out.wav", "target");
  // The folder and the link carry the ended pid and a fitting name, so nothing but their file type
  // keeps them from being removed. The link's target out.wav must survive too.
  fs::create_directory(dir.Path() / (dead + "folder.XXXXXX"));
  fs::create_symlink("out.wav", dir.Path() / (dead + "link.wav.XXXXXX"));
  const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder), 2);
  ::close(folder);
  ExpectOnly(dir, {live + "out.wav.Ab3xYz", own + "out.wav.Ab3xYz", ".sorvane-x1-out.wav.Ab3xYz",
                   ".sorvane-settings", "out.wav", dead + "folder.XXXXXX", dead + "link.wav.XXXXXX"});
}

// The copy a killed in-place write kept gives its file the old bytes back,
// at the next run in the folder, and goes; a torn file removed since comes
// back under its name.
TEST(RemoveLeftoverTemporaryFiles, PutsBackTheOldBytesOfAKilledInPlaceWrite) {
  TempDir dir;
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = ".sorvane-" + std::to_string(ended) + "-";
  // A backup is named after its writer's pid and its target, with .~backup in place of the random
  // ending. That is enough to find the file it belongs to, even when that file is gone.
  dir.Write(dead + "torn.wav.~backup", "old lesson, whole");
  dir.Write("torn.wav", "new lesson, ha");
  dir.Write(dead + "gone.wav.~backup", "old, removed since");
  const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  // Both backups count, the one whose bytes go over a torn file and the one whose file has to be
  // made anew.
  EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder), 2);
  ::close(folder);
  EXPECT_EQ(TempDir::Read((dir.Path() / "torn.wav").string()), "old lesson, whole");
  EXPECT_EQ(TempDir::Read((dir.Path() / "gone.wav").string()), "old, removed since");
  ExpectOnly(dir, {"torn.wav", "gone.wav"});
}

// A file the writer may change but not replace (it belongs to someone else)
// is written in place. Killed at any moment, the write leaves the old file
// or the new one, whole, once the next run has looked at the folder.
TEST(OutputFile, InPlaceWriteKilledAnywhereLeavesOneWholeFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TempDir dir;
  // The folder goes to the ordinary user but shared.wav stays root's. The writer can therefore
  // keep a backup next to the file, while the file is another user's and has to be written in
  // place.
  GiveToOrdinaryUser(dir.Path());
  // 16 MiB make the copying last long enough for a kill to land in the middle. Old and new have
  // the same length and one letter each, so any mixture of the two differs from both.
  const std::string old(16 << 20, 'o');
  const std::string fresh(16 << 20, 'n');
  const std::string path = dir.Write("shared.wav", old);
  ::chmod(path.c_str(), 0666);  // root's, writable by all
  std::srand(7);
  for (int run = 0; run < 16; ++run) {
    const pid_t writer = ::fork();
    if (writer == 0) {
      OutputFile out;
      // The order counts: the supplementary groups and the group have to be dropped first, because
      // after setuid the process no longer has the right to change them.
      const bool ordinary =
          ::setgroups(0, nullptr) == 0 && ::setgid(kOrdinaryGroup) == 0 && ::setuid(kOrdinaryUser) == 0;
      ::_exit(ordinary && out.Open(path) && out.Write(fresh.data(), fresh.size()) && out.Commit() ? 0 : 1);
    }
    // Every other run is stopped while the new bytes go over the old: the
    // copy of the old file appears just before.
    int status = 0;
    pid_t ended = 0;
    if (run % 2 == 1) {
      const std::string backup = ".sorvane-" + std::to_string(writer) + "-shared.wav.~backup";
      // Ends when the backup appears or when the writer has finished. With WNOHANG, waitpid
      // returns 0 while the child runs; once it returns the pid, the child has been reaped, so
      // "ended" keeps the code below from killing or awaiting it again.
      while (!fs::exists(dir.Path() / backup) && (ended = ::waitpid(writer, &status, WNOHANG)) == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    // Odd runs wait less than 8 ms from the sight of the backup, even runs less than 80 ms from
    // the fork. The even ones can thus also be stopped while opening, writing or after the end.
    std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % (run % 2 == 1 ? 8000 : 80000)));
    if (ended == 0) {
      ::kill(writer, SIGKILL);
      ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    }
    // A writer that was killed is fine, and so is one that finished with 0. An exit code of 1
    // means that a step failed by itself, which would make the run worthless.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    // The recovery runs with the rights of the user whose write was killed, as the next export
    // would, and not as root.
    RunAsOrdinaryUser([&] {
      const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
      RemoveLeftoverTemporaryFiles(folder);
      return ::close(folder) == 0;
    });
    const std::string now = TempDir::Read(path);
    EXPECT_TRUE(now == old || now == fresh) << "torn after the kill of run " << run;
    ExpectOnly(dir, {"shared.wav"});
    // A run that completed leaves the new bytes, so the old ones are put back; otherwise the next
    // run would write what is already there and could not show a torn file.
    if (now == fresh) dir.Write("shared.wav", old);
  }
}

// The names of an open descriptor, and where two spellings of an output
// land.
TEST(NamedDescriptor, FindsTheDescriptorBehindEveryName) {
  TempDir dir;
  fs::create_symlink("/dev/stdout", dir.Path() / "out.flac");
  fs::create_symlink("/proc/self/fd/2", dir.Path() / "err.wav");
  // A descriptor is found under its device names, under /proc and through links to either. The -1
  // rows are near misses: a device that is no descriptor, a file that does not exist, and the
  // folder of descriptors itself.
  const struct {
    std::string path;
    int descriptor;
  } rows[] = {{"/dev/stdout", 1}, {"/dev/fd/1", 1},          {"/proc/self/fd/1", 1},
              {"/dev/stderr", 2}, {dir.File("out.flac"), 1}, {dir.File("err.wav"), 2},
              {"/dev/null", -1},  {dir.File("new.wav"), -1}, {"/proc/self/fd", -1}};
  for (const auto& row : rows) EXPECT_EQ(NamedDescriptor(row.path), row.descriptor) << row.path;

  dir.Write("o.wav", "x");
  fs::create_symlink("o.wav", dir.Path() / "l.srt");
  fs::create_symlink("n.wav", dir.Path() / "dangling.srt");
  // Two outputs that would land on the same file must compare equal, whether the spelling differs
  // by a link or by "./", and even if the file does not exist yet. The last check keeps an answer
  // that is the same for all paths from passing.
  EXPECT_EQ(OutputPlace(dir.File("l.srt")), OutputPlace(dir.File("o.wav")));
  EXPECT_EQ(OutputPlace(dir.File("./k.txt")), OutputPlace(dir.File("k.txt")));
  EXPECT_EQ(OutputPlace(dir.File("dangling.srt")), OutputPlace(dir.File("n.wav")))
      << "a new file, by its link";
  EXPECT_NE(OutputPlace(dir.File("k.txt")), OutputPlace(dir.File("n.wav")));
}

TEST(OutputFile, DeviceNodeIsWrittenInPlaceAndStaysADevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  TempDir dir;
  std::string null = dir.File("null");
  std::string full = dir.File("full");
  // On Linux, character device 1:3 is the null device, which takes everything, and 1:7 is the full
  // device, on which a write fails with "no space left". Making them in the temporary folder keeps
  // the system's own nodes out of the test.
  ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);

  EXPECT_TRUE(WriteNew(null, nullptr));
  OutputFailure failure = OutputFailure::kNone;
  EXPECT_FALSE(WriteNew(full, nullptr, &failure));
  EXPECT_EQ(failure, OutputFailure::kDiskFull);
  // Replacing by rename would have put a regular file in place of the node; the type shows that
  // the bytes went into the device.
  EXPECT_TRUE(S_ISCHR(ModeOf(null)));
  EXPECT_TRUE(S_ISCHR(ModeOf(full)));
  ExpectOnly(dir, {"null", "full"});
}

TEST(OutputFile, FifoIsStreamedToItsReader) {
  TempDir dir;
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing waits until someone opens it for reading, so the reader has to run
  // in its own thread and start before Open. It sees the end of the data once the writer has
  // closed.
  std::thread reader([&] { received = TempDir::Read(fifo); });
  OutputFile out;
  ASSERT_TRUE(out.Open(fifo));
  EXPECT_TRUE(out.Write(kNew, 3));
  EXPECT_FALSE(out.Seek(0)) << "a stream cannot go back";
  EXPECT_TRUE(out.Commit());
  reader.join();
  EXPECT_EQ(received, kNew);
  EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

TEST(OutputFile, FifoGetsAnEncoderThatSeeksOnceTheBytesAreFinal) {
  TempDir dir;
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = TempDir::Read(fifo); });
  OutputFile out;
  OutputOptions options;
  // Tells Open that the caller will go back. Bytes sent into a FIFO cannot be recalled, so they
  // have to be held until Commit; the plain FIFO test above gets a refused Seek instead.
  options.seeks = true;
  ASSERT_TRUE(out.Open(fifo, options));
  EXPECT_TRUE(out.Write("size=?;data", 11));
  // Offset 5 is the question mark in "size=?;data". If the first write had gone straight to the
  // reader, it would have received that mark.
  EXPECT_TRUE(out.Seek(5));
  EXPECT_TRUE(out.Write("4", 1));  // the header filled in at the end
  EXPECT_TRUE(out.Commit());
  reader.join();
  EXPECT_EQ(received, "size=4;data");
  ExpectOnly(dir, {"fifo"});
}

TEST(OutputFile, DashIsStandardOutputAndNeverTheInput) {
  TempDir dir;
  std::string captured = dir.File("stdout");
  int saved = ::dup(STDOUT_FILENO);
  int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, STDOUT_FILENO);
  bool ok = WriteNew("-", nullptr);
  // Identifies the file that standard output now leads to. Passing it as the input plays a shell
  // redirection back into the lesson, where the name "-" alone gives no hint.
  FileIdentity input{};
  IdentifyFile(captured, input);
  OutputFailure failure = OutputFailure::kNone;
  bool intoInput = WriteNew("-", &input, &failure);  // "--wav - in.txt >> in.txt"
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  // Checked after standard output is restored, so that a failure message goes to the terminal or
  // log and not into the captured file.
  EXPECT_TRUE(ok);
  EXPECT_FALSE(intoInput);
  EXPECT_EQ(failure, OutputFailure::kSameAsInput);
  EXPECT_EQ(TempDir::Read(captured), kNew);
}

TEST(OutputFile, SocketIsRefusedAndStaysASocket) {
  TempDir dir;
  std::string path = dir.File("socket");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero
  // that strcpy adds.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  OutputFailure failure = OutputFailure::kNone;
  EXPECT_FALSE(WriteNew(path, nullptr, &failure));
  EXPECT_EQ(failure, OutputFailure::kIsSocket);
  EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
  ::close(listener);
}

TEST(OutputFile, RegularOnlyLeavesAFifoAloneWithoutWaiting) {
  TempDir dir;
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  OutputFile out;
  OutputOptions options;
  options.regularOnly = true;
  EXPECT_FALSE(out.Open(fifo, options));  // no reader: a blocking open would hang here
  EXPECT_EQ(out.Failure(), OutputFailure::kNotRegular);
}

// noLinks: a link under the name, dangling or not, or as the folder that
// holds it, is refused and its target untouched; a plain name is written,
// in place too, and the folder's own path may hold links above it.
TEST(OutputFile, NoLinksRefusesEveryLinkAndWritesPlainNames) {
  TempDir dir;
  const std::string victim = dir.Write("victim", kOld);
  fs::create_directory(dir.Path() / "shared");
  // The links cover three ways out of the named place: to an existing file, to one that would be
  // created, and through a linked folder.
  fs::create_symlink(victim, dir.File("shared/link"));
  fs::create_symlink(dir.File("made-elsewhere"), dir.File("shared/dangling"));
  fs::create_symlink(dir.File("shared"), dir.File("records"));
  fs::create_symlink("shared", dir.File("above"));
  auto write = [](const std::string& path, OutputFailure& failure) {
    OutputFile out;
    OutputOptions options;
    options.noLinks = true;
    const bool ok = out.Open(path, options) && out.Write(kNew, 3) && out.Commit();
    failure = out.Failure();
    return ok;
  };
  OutputFailure failure = OutputFailure::kNone;
  for (const char* name : {"shared/link", "shared/dangling", "records/new"}) {
    EXPECT_FALSE(write(dir.File(name), failure)) << name;
    EXPECT_EQ(failure, OutputFailure::kIsLink) << name;
  }
  EXPECT_EQ(TempDir::Read(victim), kOld);
  EXPECT_FALSE(fs::exists(dir.File("made-elsewhere")));
  // The write to records/new would have come out here, since records leads to shared. Its absence
  // shows that nothing was created before the refusal.
  EXPECT_FALSE(fs::exists(dir.File("shared/new")));
  EXPECT_TRUE(write(dir.File("shared/plain"), failure));
  EXPECT_EQ(TempDir::Read(dir.File("shared/plain")), kNew);
  dir.Write("shared/kept", kOld);
  EXPECT_TRUE(write(dir.File("shared/kept"), failure));
  EXPECT_EQ(TempDir::Read(dir.File("shared/kept")), kNew);
  EXPECT_FALSE(write(dir.File("above/link"), failure));
  EXPECT_EQ(TempDir::Read(victim), kOld);
}

// Permission cases as an ordinary user: root would pass every check.
TEST(OutputFile, PermissionsAreHonouredForAnOrdinaryUser) {
  TempDir dir;
  GiveToOrdinaryUser(dir.Path());
  // Someone else's file the user may only read.
  std::string foreign = dir.Write("foreign", kOld);
  ::chmod(foreign.c_str(), 0644);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
  // The user's own writable file in a folder the user may not write.
  fs::create_directory(dir.Path() / "locked");
  std::string own = dir.Write("locked/own", kOld);
  // The user may write to the file, but the folder becomes 0555 below, so no temporary file can be
  // made beside it and no rename can replace it. Writing in place is the one way left.
  GiveToOrdinaryUser(own);
  ::chmod((dir.Path() / "locked").c_str(), 0555);

  // The folder belongs to the user, so the kernel would allow replacing the foreign file by a
  // rename. The writer has to refuse nevertheless, because the file itself is not writable for
  // that user.
  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    OutputFailure failure = OutputFailure::kNone;
    return !WriteNew(foreign, nullptr, &failure) && failure == OutputFailure::kReadOnly;
  }));
  EXPECT_TRUE(RunAsOrdinaryUser([&] { return WriteNew(own, nullptr); }));
  EXPECT_EQ(TempDir::Read(foreign), kOld);
  EXPECT_EQ(TempDir::Read(own), kNew);  // written in place, cut to length
  struct stat info {};
  ::stat(own.c_str(), &info);
  EXPECT_EQ(info.st_uid, kOrdinaryUser);
}

// A file written in place keeps every old byte until the new ones are
// complete and known to fit: an abandoned write and a full disk leave it as
// it was. Its folder is read-only, so it cannot be replaced.
TEST(OutputFile, InPlaceWriteTouchesTheOldFileOnlyWhenTheNewOneFits) {
  TempDir dir;
  GiveToOrdinaryUser(dir.Path());
  fs::create_directory(dir.Path() / "locked");
  // A small file system of its own makes the disk-full case repeatable. It needs root and the
  // right to mount; without them the first half still runs. The mount comes before the file is
  // written, as it would hide what the folder held.
  const bool small =
      ::geteuid() == 0 && ::mount("tmpfs", (dir.Path() / "locked").c_str(), "tmpfs", 0, "size=64k") == 0;
  const std::string old(40000, 'o');
  std::string own = dir.Write("locked/own", old);
  GiveToOrdinaryUser(own);
  ::chmod((dir.Path() / "locked").c_str(), 0555);

  EXPECT_TRUE(RunAsOrdinaryUser([&] {
    OutputFile out;
    // Reads the target while the write is open: Write has accepted the bytes, yet the file still
    // has its old content, so they are kept elsewhere until Commit.
    bool untouched = out.Open(own) && out.Write(kNew, 3) && TempDir::Read(own) == old;
    out.Abandon();
    return untouched;
  }));
  EXPECT_EQ(TempDir::Read(own), old);
  if (small) {
    EXPECT_TRUE(RunAsOrdinaryUser([&] {
      OutputFile out;
      // 100000 bytes exceed the whole mount of 65536, so they do not fit even over the old 40000.
      // Write still succeeds and Commit is the step that fails, before it has touched the file.
      const std::string big(100000, 'n');
      return out.Open(own) && out.Write(big.data(), big.size()) && !out.Commit() &&
             out.Failure() == OutputFailure::kDiskFull;
    }));
    EXPECT_EQ(TempDir::Read(own), old);
    ::umount2((dir.Path() / "locked").c_str(), MNT_DETACH);
  }
}

// Past the file-size limit (ulimit -f) an export fails as any write does,
// when SIGXFSZ is ignored, and leaves the old file.
TEST(OutputFile, FileSizeLimitIsAWriteErrorThatLeavesTheOldFile) {
  TempDir dir;
  GiveToOrdinaryUser(dir.Path());
  std::string path = dir.Write("out", kOld);
  GiveToOrdinaryUser(path);
  // The limit and the ignored signal would stay with the process, and a lowered hard limit cannot
  // be raised again by an ordinary user. A child takes them along when it ends.
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is in bytes: the 100 written below pass 64. By default SIGXFSZ would kill the
    // process; with it ignored, the write returns an error that can be reported as kTooLarge.
    struct rlimit limit = {64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(RunAsOrdinaryUser([&] {
      OutputFile out;
      const std::string big(100, 'n');
      return out.Open(path) && !out.Write(big.data(), big.size()) &&
             out.Failure() == OutputFailure::kTooLarge;
    })
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(TempDir::Read(path), kOld);
  ExpectOnly(dir, {"out"});
}

// A file bind-mounted over the target cannot be renamed over: it is written
// in place.
TEST(OutputFile, BindMountedTargetIsWrittenInPlace) {
  TempDir dir;
  std::string source = dir.Write("source", kOld);
  std::string target = dir.Write("target", "covered");
  // With the bind mount, target and source are two names for one file. The kernel refuses a rename
  // over a mount point, so the usual replacement cannot work here.
  if (::geteuid() != 0 || ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "needs the right to mount";
  }
  EXPECT_TRUE(WriteNew(target, nullptr));
  EXPECT_EQ(TempDir::Read(target), kNew);
  // The new bytes also show under the other name, which proves that the mounted file itself was
  // written and not a new one put beside it.
  EXPECT_EQ(TempDir::Read(source), kNew);
  ::umount2(target.c_str(), MNT_DETACH);
  ExpectOnly(dir, {"source", "target"});
}

TEST(OutputFile, ReplacingKeepsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TempDir dir;
  std::string path = dir.Write("out", kOld);
  GiveToOrdinaryUser(path);
  // Runs as root, so a replacement file would belong to root at first. The owner and the group
  // have to be carried over, or the user would lose control of their own file.
  EXPECT_TRUE(WriteNew(path, nullptr));
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_uid, kOrdinaryUser);
  EXPECT_EQ(info.st_gid, kOrdinaryGroup);
}

}  // namespace
