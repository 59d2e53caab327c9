/*
 * Feeds argument lists to the test tree and checks the kind of outcome more than the exact text.
 * One test draws many lists from a pool of valid and malformed words; the other sets no arguments
 * on the tree, so that Execute falls back on those recorded by SetProcessArgs.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "test_tree.hpp"

namespace {

using clitest::Tree;

// Every argument list either runs a command, prints help / completions, or fails with an
// "Error: " line followed by a usage hint.
TEST(Robustness, AnyArgumentListRunsOrFailsClearly) {
  const std::vector<std::string> pool = {
      "get",    "g",           "config",    "view",        "unset",
      "help",   "completion",  "bash",      "topic",       "--",
      "-",      "-o",          "-ojson",    "--output",    "--output=",
      "-v",     "-v=x",        "--verbose", "99999999999", "-abc",
      "-a",     "--all=maybe", "--tags",    "a,\"b",       "-h",
      "--help", "__complete",  "",          "x",           "=",
      "-=",     "--=",         "---",       "-t",          "a-very-long-hidden-command",
      "$(id)",  "--limit=0x",  "-ao",       "\n"};
  // The fixed seed gives the same lists on every run. The product wraps modulo 2^64, and the shift
  // keeps the upper 31 bits because the low bits of such a generator repeat after short periods.
  std::uint64_t state = 42;
  auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  for (int i = 0; i < 1500; ++i) {
    std::vector<std::string> args;
    for (std::uint64_t n = next(6); n > 0; --n) args.push_back(pool[next(pool.size())]);
    SCOPED_TRACE(::testing::PrintToString(args));
    // A new tree each round keeps the flag values and trace of one list from affecting the next.
    Tree t;
    base::Error err = t.Run(args);
    const std::string out = t.out.str();
    const std::string errText = t.err.str();
    if (err) {
      ASSERT_TRUE(errText.starts_with("Error: " + err.Message() + "\n")) << errText;
      bool hint = errText.find("\nUsage:\n") != std::string::npos ||
                  errText.find("\nRun 'app") != std::string::npos;
      ASSERT_TRUE(hint) << errText;
    } else {
      ASSERT_TRUE(!t.trace.empty() || !out.empty()) << errText;
    }
  }
}

TEST(Robustness, ProcessArgumentsAreUsedWhenNoneAreSet) {
  const char* argv[] = {"/usr/bin/app", "config", "view", "--verbose=9"};
  cli::SetProcessArgs(4, argv);
  Tree t;
  base::Error err = t.root->Execute();
  // Cleared before the first ASSERT, which could leave the test early and let these arguments
  // reach others.
  cli::SetProcessArgs(0, nullptr);
  ASSERT_FALSE(err);
  EXPECT_EQ(t.trace.back(), "run:view");
  EXPECT_EQ(t.verbose, 9);
  // With none recorded either, the root runs without arguments (and, having no run hook, shows
  // its help).
  Tree bare;
  ASSERT_FALSE(bare.root->Execute());
  EXPECT_TRUE(bare.out.str().starts_with("An example app\n")) << bare.out.str();
}

}  // namespace
