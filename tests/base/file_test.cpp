#include "base/file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"

namespace {

// The comparison reads a block at a time: contents that differ only past the first block, or
// only in length, must still count as different.
TEST(FileHolds, ComparesEveryByteAndTheLength) {
  support::TempDir dir;
  std::string big(200000, 'k');
  big[150000] = 'x';
  const auto bigFile = dir.Write("big", big);
  const auto emptyFile = dir.Write("empty", "");
  struct Case {
    std::string label;
    std::filesystem::path file;
    std::string bytes;
    bool holds;
  };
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
  EXPECT_EQ(missing.error().Message().rfind("open " + (dir.Path() / "missing").string() + ": ", 0), 0u);
  auto directory = base::FileHolds(dir.Path(), "");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().Message(), "read " + dir.Path().string() + ": is a directory");
}

}  // namespace
