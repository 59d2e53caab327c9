/*
 * Exercises the file helpers on real files, with a new temporary directory for each test.
 * FileHolds and ReadFile return a value or an error, so the tests assert which one they got before
 * they look inside. MakeDirectories returns just an error, which tests false on success. The
 * messages are part of what is checked, since they name the path and tell a failed open from a
 * failed read.
 */
#include "base/file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.hpp"

namespace {

// The comparison reads a block at a time: contents that differ only past the first block, or
// only in length, must still count as different.
TEST(FileHolds, ComparesEveryByteAndTheLength) {
  support::TempDir dir;
  std::string big(200000, 'k');
  // The changed byte lies far into the file, and the all-`k` string it is compared with has the
  // same length, so neither the size nor the first bytes give the difference away.
  big[150000] = 'x';
  const auto bigFile = dir.Write("big", big);
  const auto emptyFile = dir.Write("empty", "");
  struct Case {
    std::string label;
    std::filesystem::path file;
    std::string bytes;
    bool holds;
  };
  // In the "file longer" row the bytes are an exact prefix of the file, and in "file shorter" the
  // file is an exact prefix of the bytes, so only the length separates them.
  const Case cases[] = {
      {"same", bigFile, big, true},
      {"differs in a later block", bigFile, std::string(200000, 'k'), false},
      {"file longer", bigFile, big.substr(0, 199999), false},
      {"file shorter", bigFile, big + "k", false},
      {"empty and empty", emptyFile, "", true},
      {"empty file", emptyFile, "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = base::FileHolds(c.file, c.bytes);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, c.holds);
  }
  auto missing = base::FileHolds(dir.Path() / "missing", "");
  ASSERT_FALSE(missing);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // wording of the reason open.
  EXPECT_EQ(missing.error().Message().rfind("open " + (dir.Path() / "missing").string() + ": ", 0),
            0u);
  // On POSIX systems a directory can be opened for reading and fails only when read, hence "read"
  // and not "open" in the message.
  auto directory = base::FileHolds(dir.Path(), "");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().Message(), "read " + dir.Path().string() + ": is a directory");
}

TEST(ReadFile, BoundsAndUnreadableFiles) {
  support::TempDir dir;
  const auto five = dir.Write("five", "12345");
  const auto big = dir.Write("big", std::string(200000, 'b'));
  const auto missing = dir.Path() / "missing";

  // The bound is inclusive: five bytes pass with maxBytes 5 and fail with 4.
  EXPECT_EQ(base::ReadFile(five, {.maxBytes = 5}).value_or("?"), "12345");
  auto over = base::ReadFile(five, {.maxBytes = 4});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), five.string() + " is larger than 4 bytes");
  // Too large wins over "unreadable counts as empty".
  auto overQuiet = base::ReadFile(big, {.unreadableAsEmpty = true, .maxBytes = 100000});
  ASSERT_FALSE(overQuiet);
  EXPECT_EQ(overQuiet.error().Message(), big.string() + " is larger than 100000 bytes");
  EXPECT_EQ(base::ReadFile(big).value_or("").size(), 200000u);

  auto gone = base::ReadFile(missing);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message(), "open " + missing.string() + ": No such file or directory");
  auto directory = base::ReadFile(dir.Path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().Message(), "read " + dir.Path().string() + ": is a directory");
  // The two paths fail at different steps, the missing file at open and the directory at read;
  // unreadableAsEmpty has to cover both.
  for (const auto& path : {missing, dir.Path()}) {
    auto empty = base::ReadFile(path, {.unreadableAsEmpty = true});
    ASSERT_TRUE(empty) << empty.error().Message();
    EXPECT_EQ(*empty, "");
  }
}

TEST(MakeDirectories, CreatesMissingParentsWithTheMode) {
  support::TempDir dir;
  const auto deep = dir.Path() / "a" / "b" / "c";
  // Mode 0700 has no group or other bits, so a usual umask such as 022 takes nothing away and the
  // exact comparison below holds.
  ASSERT_FALSE(base::MakeDirectories(deep, 0700));
  for (const auto& made : {dir.Path() / "a", dir.Path() / "a" / "b", deep}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  // An existing directory keeps its mode; a trailing slash names the same directory.
  ASSERT_EQ(::chmod(deep.c_str(), 0755), 0);
  EXPECT_FALSE(base::MakeDirectories(deep, 0700));
  EXPECT_FALSE(base::MakeDirectories(deep.string() + "/", 0700));
  struct stat st {};
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // An empty path asks for nothing and counts as success.
  EXPECT_FALSE(base::MakeDirectories("", 0700));

  // A file, or a link to nowhere, where a directory should be.
  const auto file = dir.Write("file", "x");
  // The error names `file`, the component that blocks the way, and not the deeper path that was
  // asked for.
  EXPECT_EQ(base::MakeDirectories(file / "sub" / "deeper", 0700).Message(),
            "mkdir " + file.string() + ": not a directory");
  const auto dangling = dir.Path() / "dangling";
  // stat follows the link and finds nothing, yet the name is taken, so mkdir cannot create a
  // directory there either.
  ASSERT_EQ(::symlink((dir.Path() / "nowhere").c_str(), dangling.c_str()), 0);
  EXPECT_EQ(base::MakeDirectories(dangling, 0700).Message(),
            "mkdir " + dangling.string() + ": not a directory");
}

}  // namespace
