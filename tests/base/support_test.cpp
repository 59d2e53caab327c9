/*
 * Checks the helpers that tests use to run commands, run code in a child process and work in a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(Support, RunProcessCollectsOutputStatusAndEnvironment) {
  auto r = support::RunProcess({"sh", "-c", "echo \"$GREETING\"; cat; echo oops >&2; exit 3"},
                               {.env = {{"GREETING", "hi"}}, .input = "in\n"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "hi\nin\n");
  EXPECT_EQ(r.err, "oops\n");
}

TEST(Support, RunInChildReportsExitFromInsideBody) {
  auto r = support::RunInChild([] {
    std::fputs("bye\n", stderr);
    // Ends the child before `return 0` is reached, so a status of 2 must come from the exit call
    // and not from the body's result.
    std::exit(2);
    return 0;
  });
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "bye\n");
}

TEST(Support, TempDirWritesAndCleansUp) {
  std::filesystem::path kept;
  {
    support::TempDir dir;
    kept = dir.Path();
    auto f = dir.Write("a/b.txt", "x");
    EXPECT_EQ(support::ReadAll(f), "x");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
