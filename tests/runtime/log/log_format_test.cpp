/*
 * Pins the exact text LogSprintf makes from a format and a list of typed arguments. Verbs are
 * matched to arguments in order, and a mismatch is written into the result as a marker instead of
 * stopping the call, so a bad log statement still yields a readable line.
 */
#include "runtime/log/log_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace runtime {
namespace {

TEST(LogSprintf, FormatsVerbsWithTheirArguments) {
  struct Case {
    std::string format;
    FormatArgs args;
    std::string want;
  };
  // Maps print in key order. In the second %q case the literal is split because "b" would
  // otherwise be read as another hex digit of the escape before it.
  const Case cases[] = {
      {"Using endpoint: %s", {"https://10.0.0.1"}, "Using endpoint: https://10.0.0.1"},
      {"Log level: %d", {std::int64_t{4}}, "Log level: 4"},
      {"%s/%s", {std::string_view("view"), std::string("owned")}, "view/owned"},
      {"%d items", {2}, "2 items"},
      {"%d", {std::uint32_t{4294967295U}}, "4294967295"},
      {"context: %+v", {base::Error("no such context")}, "context: no such context"},
      {"%v %v %v", {true, nullptr, 1.5}, "true <nil> 1.5"},
      {"%v", {std::vector<int>{1, 2}}, "[1 2]"},
      {"%v", {std::map<std::string, int>{{"b", 2}, {"a", 1}}}, "map[a:1 b:2]"},
      {"invalid value %q for %s\n", {"a\"b\n", "X"}, "invalid value \"a\\\"b\\n\" for X\n"},
      {"%q",
       {"no\xc2\xa0"
        "break\xe2\x80\xa8"},
       R"("no\u00a0break\u2028")"},
      {"100%% done", {}, "100% done"},
      {"%t/%t", {false, "no"}, "false/%!t(string=no)"},
      {"%.2f", {3.14159}, "3.14"},
      {"[%5s|%-4d|%03d]", {"ab", 7, 5}, "[   ab|7   |005]"},
      {"%.3s", {"abcdef"}, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(LogSprintf(c.format, c.args), c.want);
  }
}

TEST(LogSprintf, MarksMismatchedVerbsAndArgumentCounts) {
  EXPECT_EQ(LogSprintf("%d", {"abc"}), "%!d(string=abc)");
  // A fraction under %d is marked, not truncated.
  EXPECT_EQ(LogSprintf("%d", {1.5}), "%!d(float64=1.5)");
  EXPECT_EQ(LogSprintf("%d", {nullptr}), "%!d(<nil>)");
  EXPECT_EQ(LogSprintf("%f|%.1e|%g", {"abc", true, base::Error("x")}),
            "%!f(string=abc)|%!e(bool=true)|%!g(error=x)");
  // Integers are accepted by %f and printed as floats, unlike in Go's fmt, whose marker style this
  // otherwise shares.
  EXPECT_EQ(LogSprintf("%.1f|%.1f", {2, std::uint64_t{3}}), "2.0|3.0");
  EXPECT_EQ(LogSprintf("a %s b %d", {"x"}), "a x b %!d(MISSING)");
  // Leftover arguments are listed with type and value after the finished text.
  EXPECT_EQ(LogSprintf("a", {1, "b"}), "a%!(EXTRA int=1, string=b)");
  EXPECT_EQ(LogSprintf("trailing %", {}), "trailing %!(NOVERB)");
  EXPECT_EQ(LogSprintf("%z", {1}), "%!z(int=1)");
}

}  // namespace
}  // namespace runtime
