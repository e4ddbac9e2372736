// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/binary_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

TEST(BinaryFile, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
  };
  for (const Case& c : {Case{"missing", dir.File("none")}, Case{"folder", dir.Path().string()},
                        Case{"FIFO without a writer", fifo}, Case{"device", "/dev/null"}}) {
    BinaryFile file;
    EXPECT_FALSE(file.OpenRead(c.path)) << c.name;
    EXPECT_FALSE(file.IsOpen()) << c.name;
  }
}

TEST(BinaryFile, ArchiveReadsThroughItsBufferUpToTheEnd) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>(i * 7);
  BinaryFile file;
  ASSERT_TRUE(file.OpenRead(dir.Write("data", bytes)));
  LoadArchive archive(file, 4096);
  std::string got(3000, '\0');
  EXPECT_EQ(archive.Read(got.data(), 3000), 3000u);
  std::string rest(20000, '\0');
  size_t more = archive.Read(rest.data(), rest.size());
  EXPECT_EQ(more, 7000u);
  EXPECT_EQ(got + rest.substr(0, more), bytes);
  EXPECT_EQ(archive.Read(rest.data(), 1), 0u);
}

TEST(BinaryFile, ReadErrorsReachTheCaller) {
  // A read that fails after a successful open must not pass as an empty
  // file. /proc/self/mem is a regular file whose first page is unmapped, so
  // reading it fails with EIO.
  BinaryFile file;
  ASSERT_TRUE(file.OpenRead("/proc/self/mem"));
  LoadArchive archive(file);
  char byte = 0;
  EXPECT_THROW(archive.Read(&byte, 1), FileError);
}

}  // namespace
