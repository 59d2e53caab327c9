/*
 * Checks when text gets terminal styling and that the choice is made once per process. The rules
 * are tested directly through DecideStyling with a made-up environment. For the process-wide
 * choice, runProbe starts this same test binary again with a chosen environment and a terminal or
 * pipe as standard output; the disabled probe test runs there, and its text comes back through
 * standard error.
 */
#include "runtime/output/colorizer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "runtime/output/colorizer_decision.hpp"
#include "support/process.hpp"

namespace {

TEST(DecideStyling, AppliesTheRulesInOrder) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    bool terminal;
    bool want;
  };
  const Case cases[] = {
      {"terminal, nothing set", {}, true, true},
      {"not a terminal", {}, false, false},
      {"ZARN_CLI_NO_COLOR", {{"ZARN_CLI_NO_COLOR", "1"}}, true, false},
      {"NO_COLOR", {{"NO_COLOR", "x"}}, true, false},
      {"empty NO_COLOR counts as unset", {{"NO_COLOR", ""}, {"TERM", "xterm"}}, true, true},
      {"TERM dumb", {{"TERM", "dumb"}}, true, false},
      {"TERM Dumb", {{"TERM", "Dumb"}}, true, false},
      {"TERM DUMB", {{"TERM", "DUMB"}}, true, false},
      {"TERM dumber", {{"TERM", "dumber"}}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives an empty string for a missing name, so DecideStyling cannot tell unset from empty.
    const auto getenv = [&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    EXPECT_EQ(runtime::DecideStyling(getenv, c.terminal), c.want);
  }
}

// Prints what the helpers return in a process of its own (run by ProcessDecidesOnceAtStartUp
// with a fresh colouriser): Bold, Underline, and Bold again after the environment changed.
TEST(ColorizerProbe, DISABLED_PrintHelpers) {
  runtime::NewColorizer();
  const std::string before = runtime::Bold("x") + "|" + runtime::Underline("");
  ::setenv("NO_COLOR", "1", 1);
  ::unsetenv("TERM");
  // Standard output is the terminal or pipe under test, so the result goes to standard error. The
  // angle brackets let runProbe cut it out of other text.
  std::fprintf(stderr, "<%s|%s>", before.c_str(), runtime::Bold("y").c_str());
}

// Runs the probe in a new process whose standard output is a terminal or a pipe.
std::string runProbe(bool onTerminal, std::map<std::string, std::optional<std::string>> env) {
  // emplace leaves existing entries alone: values given by the case win, and the variables it does
  // not mention are unset instead of inherited.
  env.emplace("ZARN_CLI_NO_COLOR", std::nullopt);
  env.emplace("NO_COLOR", std::nullopt);
  env.emplace("TERM", std::nullopt);
  const auto result = support::RunInChild(
      [onTerminal] {
        if (onTerminal) {
          const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
          if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 90;
          // Becomes standard output below and stays so across execl, which makes the new process
          // see a terminal. The master end is left open too, since the terminal would hang up
          // without it.
          const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
          if (slave < 0 || ::dup2(slave, STDOUT_FILENO) < 0) return 91;
        }
        ::execl("/proc/self/exe", "probe", "--gtest_also_run_disabled_tests",
                "--gtest_filter=ColorizerProbe.DISABLED_PrintHelpers", nullptr);
        // Reached only if execl fails; 90, 91 and 127 tell the failing steps apart.
        return 127;
      },
      {.env = env, .timeoutSeconds = 30});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const auto begin = result.err.find('<'), end = result.err.rfind('>');
  // Returning the whole text makes the caller's comparison fail with the child's output in view.
  if (begin == std::string::npos || end == std::string::npos) return result.err;
  return result.err.substr(begin + 1, end - begin - 1);
}

TEST(Colorizer, ProcessDecidesOnceAtStartUp) {
  const std::string styled = "\x1b[1mx\x1b[0m|\x1b[4m\x1b[0m|\x1b[1my\x1b[0m";
  const std::string plain = "x||y";
  struct Case {
    std::string name;
    bool terminal;
    std::map<std::string, std::optional<std::string>> env;
    std::string want;
  };
  const Case cases[] = {
      // Styled throughout: the NO_COLOR set later by the probe changes nothing.
      {"terminal", true, {{"NO_COLOR", ""}, {"TERM", "xterm"}}, styled},
      {"ZARN_CLI_NO_COLOR on a terminal", true, {{"ZARN_CLI_NO_COLOR", "1"}}, plain},
      {"TERM Dumb on a terminal", true, {{"TERM", "Dumb"}}, plain},
      {"pipe", false, {}, plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runProbe(c.terminal, c.env), c.want);
  }
}

}  // namespace
