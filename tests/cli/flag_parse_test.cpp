/*
 * Tests the flag layer on its own, without commands: parsing argument lists, error texts, reading
 * integers and formatting the usage block. Most parsing tests go through a fixture whose variables
 * are bound to a flag set; parsing writes into those variables and leaves the other words in
 * Args(). Bad input comes back as an error whose message is empty on success, whereas a mistake in
 * defining flags ends the process.
 */
#include <gtest/gtest.h>

#include <functional>

#include <limits>
#include <optional>
#include <sstream>

#include "cli/flag_set.hpp"
#include "cli/flag_value.hpp"

namespace {

// Five variables and the flag set bound to them. The set is given the addresses of this object's
// own fields, so the tests use it in place and do not copy it.
struct Parsed {
  std::string output;
  bool all = false;
  bool brief = false;
  std::int32_t verbose = 0;
  std::int32_t limit = 0;
  cli::FlagSet set;

  Parsed() {
    set.StringVar(&output, "output", "o", "", "Output format");
    set.BoolVar(&all, "all", "a", false, "Everything");
    set.BoolVar(&brief, "brief", "b", false, "Short form");
    // The default given here replaces the field's initial 0: the tests expect 3 when -v is absent.
    set.Int32Var(&verbose, "verbose", "v", 3, "Log level");
    set.Int32Var(&limit, "limit", "", 10, "Most items");
  }
};

// In a group of shorthands, the first one that takes a value claims the rest of the word, or the
// next word if nothing is left: `-abotable` sets a and b, then output to "table". A switch does
// not take the next word, so `--all false` sets all to true and leaves "false" as a positional;
// only `--all=false` turns it off. A flag that needs a value takes the next word whatever it looks
// like, as in `-o --all`.
TEST(FlagParse, AcceptsPosixAndGnuForms) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
    bool all;
    bool brief;
    std::int32_t verbose;
    std::vector<std::string> positional;
  };
  const Case cases[] = {
      {{"--output=json"}, "json", false, false, 3, {}},
      {{"--output", "json"}, "json", false, false, 3, {}},
      {{"-o", "json"}, "json", false, false, 3, {}},
      {{"-ojson"}, "json", false, false, 3, {}},
      {{"-o=json"}, "json", false, false, 3, {}},
      {{"--output="}, "", false, false, 3, {}},
      {{"-ab"}, "", true, true, 3, {}},
      {{"-abo", "yaml"}, "yaml", true, true, 3, {}},
      {{"-abotable"}, "table", true, true, 3, {}},
      {{"one", "--all", "two", "-v", "5", "three"}, "", true, false, 5, {"one", "two", "three"}},
      {{"-a", "--", "-b", "--output=x"}, "", true, false, 3, {"-b", "--output=x"}},
      {{"--all=false"}, "", false, false, 3, {}},
      {{"-a=false", "-b=1"}, "", false, true, 3, {}},
      {{"--all", "false"}, "", true, false, 3, {"false"}},
      {{"-v", "0x10"}, "", false, false, 16, {}},
      {{"-v=-7"}, "", false, false, -7, {}},
      {{"-", ""}, "", false, false, 3, {"-", ""}},
      {{"-o", "$(touch /tmp/x); `id`"}, "$(touch /tmp/x); `id`", false, false, 3, {}},
      {{"-o", "--all"}, "--all", false, false, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed p;
    ASSERT_EQ(p.set.Parse(c.args).Message(), "");
    EXPECT_EQ(p.output, c.output);
    EXPECT_EQ(p.all, c.all);
    EXPECT_EQ(p.brief, c.brief);
    EXPECT_EQ(p.verbose, c.verbose);
    // Positionals keep their order even when flags stand between them. The `--` that ends the
    // flags is dropped, while a lone "-" is an ordinary argument.
    EXPECT_EQ(p.set.Args(), c.positional);
  }
}

// For a group, the message shows what was left to parse: in `-abx` the letters a and b were
// already handled, so the error says "in -x". An unknown `--x=1` is named without its value. The
// newline in `1\n2` is escaped where the whole argument is quoted but raw in the inner parsing
// message, and the expected text keeps that difference.
TEST(FlagParse, ReportsClearErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--x"}, "unknown flag: --x"},
      {{"--x=1"}, "unknown flag: --x"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-abx"}, "unknown shorthand flag: 'x' in -x"},
      {{"--output"}, "flag needs an argument: --output"},
      {{"-o"}, "flag needs an argument: 'o' in -o"},
      {{"-ao"}, "flag needs an argument: 'o' in -o"},
      {{"-v", "abc"},
       "invalid argument \"abc\" for \"-v, --verbose\" flag: parsing \"abc\": "
       "invalid syntax"},
      {{"--verbose=99999999999"},
       "invalid argument \"99999999999\" for \"-v, --verbose\" flag: "
       "parsing \"99999999999\": value out of range"},
      {{"--limit", "1e3"},
       "invalid argument \"1e3\" for \"--limit\" flag: parsing \"1e3\": "
       "invalid syntax"},
      {{"--all=maybe"},
       "invalid argument \"maybe\" for \"-a, --all\" flag: parsing \"maybe\": "
       "invalid syntax"},
      {{"-v", "1\n2"},
       "invalid argument \"1\\n2\" for \"-v, --verbose\" flag: parsing "
       "\"1\n2\": invalid syntax"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed p;
    EXPECT_EQ(p.set.Parse(c.args).Message(), c.error);
  }
}

// Changed means given on the command line, not different from the default: `-v=3` repeats the
// default and still counts. An undefined name answers false instead of failing.
TEST(FlagParse, OnlyFlagsGivenAreChanged) {
  Parsed p;
  ASSERT_FALSE(p.set.Parse({"--limit", "5", "-v=3"}));
  EXPECT_EQ(p.limit, 5);
  EXPECT_TRUE(p.set.Changed("limit"));
  EXPECT_TRUE(p.set.Changed("verbose"));
  EXPECT_FALSE(p.set.Changed("output"));
  EXPECT_FALSE(p.set.Changed("nope"));
}

// The flag is used through its shorthand, but the warning gives the long name. The warning stream
// is an optional argument that the other tests leave out.
TEST(FlagParse, DeprecatedFlagWarnsWhenUsed) {
  Parsed p;
  p.set.Lookup("brief")->deprecated = "use --output instead";
  std::ostringstream warnings;
  ASSERT_FALSE(p.set.Parse({"-b"}, &warnings));
  EXPECT_TRUE(p.brief);
  EXPECT_EQ(warnings.str(), "Flag --brief has been deprecated, use --output instead\n");
}

// Defining a flag wrongly is a programming error, so it stops the process instead of returning an
// error. The cases are a repeated name, a shorthand already taken, and a shorthand of two letters.
TEST(FlagParseDeathTest, DefiningAFlagTwiceStopsWhereItIsDefined) {
  struct Case {
    std::function<void(cli::FlagSet&)> define;
    std::string message;
  };
  const Case cases[] = {
      {[](cli::FlagSet& s) { s.Bool("name", "", false, "second"); }, "cli: flag redefined: name"},
      {[](cli::FlagSet& s) { s.Bool("other", "n", false, "clash"); },
       "cli: unable to redefine \"n\" shorthand: it is already used for \"name\" flag"},
      {[](cli::FlagSet& s) { s.Bool("other", "no", false, "long"); },
       "cli: \"no\" shorthand is more than one character"},
  };
  for (const Case& c : cases) {
    cli::FlagSet set;
    set.String("name", "n", "a", "first");
    // The definition runs in a child process, so its end does not take the test down. The message
    // is matched as a regular expression against the child's error stream.
    EXPECT_DEATH(c.define(set), c.message);
  }
  // The counterpart that must be accepted: an empty shorthand means none and so clashes with
  // nothing.
  cli::FlagSet fine;
  fine.String("name", "n", "a", "first");
  fine.Bool("other", "", false, "no shorthand");
  EXPECT_FALSE(fine.Parse({"-n", "x", "--other"}));
}

// A wrong type and an unknown name are both reported as errors, so a caller cannot mistake either
// for a flag that is false.
TEST(FlagParse, TheBoolGetterChecksTheType) {
  cli::FlagSet set;
  set.Int32("level", "l", 4, "Level");
  set.Bool("dry", "", false, "Dry");
  ASSERT_FALSE(set.Set("dry", "true"));
  EXPECT_EQ(*set.GetBool("dry"), true);
  EXPECT_EQ(set.GetBool("level").error().Message(),
            "trying to get bool value of flag of type int32");
  EXPECT_EQ(set.GetBool("nope").error().Message(), "flag accessed but not defined: nope");
}

// The prefix selects the base: 0x, 0o, 0b, or a bare leading 0 for octal, so 017 is 1 * 8 + 7 = 15
// and 08 fails because 8 is no octal digit. An underscore may stand between digits or right after
// a prefix, but not first, last or doubled. Spaces and fractions are refused.
TEST(ParseInteger, FollowsProgrammerNotation) {
  constexpr auto kMin32 = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax32 = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin64 = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax64 = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string text;
    bool wide;
    std::optional<std::int64_t> want;  // nullopt: an error
  };
  const Case cases[] = {
      {"10", false, 10},
      {"-8", false, -8},
      {"+8", false, 8},
      {"0x1F", false, 31},
      {"0o17", false, 15},
      {"017", false, 15},
      {"0b101", false, 5},
      {"1_000", false, 1000},
      {"0x_ff", false, 255},
      {"0", false, 0},
      {"-0", false, 0},
      {"_1", false, std::nullopt},
      {"1__0", false, std::nullopt},
      {"1_", false, std::nullopt},
      {"08", false, std::nullopt},
      {"", false, std::nullopt},
      {"+", false, std::nullopt},
      {"0x", false, std::nullopt},
      {" 1", false, std::nullopt},
      {"1.5", false, std::nullopt},
      {"2147483647", false, kMax32},
      {"-2147483648", false, kMin32},
      {"2147483648", false, std::nullopt},
      {"-2147483649", false, std::nullopt},
      {"9223372036854775807", true, kMax64},
      {"-9223372036854775808", true, kMin64},
      {"9223372036854775808", true, std::nullopt},
      {"99999999999999999999999", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The caller's limits decide the range, and both ends are included. The lowest value has a
    // magnitude one above the highest, so -2147483648 must pass although 2147483648 does not.
    auto got = c.wide ? cli::ParseInteger(c.text, kMin64, kMax64)
                      : cli::ParseInteger(c.text, kMin32, kMax32);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(*got, *c.want);
    }
  }
}

// Flags are sorted by name, not by order of definition, and the descriptions start three spaces
// after the longest entry. A default is left out when it is empty, 0 or false, and strings are
// quoted with escapes. Switches show no type.
TEST(FlagUsages, FormatsBlockSortedAndAligned) {
  cli::FlagSet set;
  set.String("output", "o", "table", "Output format");
  set.Bool("all", "a", false, "List everything");
  set.Int32("verbose", "v", 3, "Log level");
  set.Int32("limit", "", 0, "Most items");
  // Defining a flag returns the flag itself, so its other settings can be changed on the spot. A
  // hidden flag is left out of the block, while a deprecated one stays with its notice.
  set.String("secret", "", "", "Never shown").hidden = true;
  set.String("old", "", "", "Old format").deprecated = "use --output";
  set.String("quoted", "", "say \"hi\"\n", "Greeting");
  set.Bool("on", "", true, "Enabled");
  EXPECT_EQ(set.FlagUsages(),
            "  -a, --all             List everything\n"
            "      --limit int32     Most items\n"
            "      --old string      Old format (DEPRECATED: use --output)\n"
            "      --on              Enabled (default true)\n"
            "  -o, --output string   Output format (default \"table\")\n"
            "      --quoted string   Greeting (default \"say \\\"hi\\\"\\n\")\n"
            "  -v, --verbose int32   Log level (default 3)\n");
  cli::FlagSet empty;
  EXPECT_EQ(empty.FlagUsages(), "");
}

}  // namespace
