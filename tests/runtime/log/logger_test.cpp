/*
 * Compares, byte for byte, the text a logger hands to the shared writer: names in brackets, type
 * indicator, message, then key=value pairs. The fixture points that writer's console at two string
 * streams, where text accumulates until a test clears it. Loggers take their threshold from
 * ZARN_CLI_LOG_LEVEL when they are built, so the LogThreshold tests set the variable before
 * calling NewLogger. Calls that end the process run in a child, whose exit code and standard error
 * are checked instead.
 */
#include "runtime/log/logger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "runtime/log/writer.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace runtime {
namespace {

using ::testing::MatchesRegex;

constexpr const char* kTimestamp = R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})";

// Captures the shared writer's console and runs with ZARN_CLI_LOG_LEVEL unset.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedWriter().SetStdout(&out_);
    SharedWriter().SetStderr(&err_);
  }
  // The shared writer outlives the fixture, so it must drop its pointers to out_ and err_ before
  // those members are destroyed. Timestamps go off again because other tests compare lines without
  // a header.
  void TearDown() override {
    SharedWriter().SetStdout(nullptr);
    SharedWriter().SetStderr(nullptr);
    SharedWriter().ShowTimestamp(false);
  }

  // Being a member keeps the variable unset for the whole test, so loggers built there start at
  // threshold 3.
  support::ScopedEnv level_{"ZARN_CLI_LOG_LEVEL", std::nullopt};
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(LoggerTest, WorkedExamples) {
  NewLogger()->Info("starting", {"count", 3});
  EXPECT_EQ(err_.str(), "[i] starting count=3\n");
  err_.str("");

  NewLogger()->WithName("sync")->WithName("pull")->Warning("slow", {"ms", 1200});
  EXPECT_EQ(err_.str(), "[sync/pull] [!] slow ms=1200\n");
  err_.str("");

  NewLogger()->Info("ready", {"name", "web"});
  EXPECT_EQ(err_.str(), "[i] ready name=\"web\"\n");
  err_.str("");

  NewLogger()->Error(base::Error("boom"), "load failed");
  EXPECT_EQ(err_.str(), "[x] load failed: boom\n");
  err_.str("");

  NewLogger()->Outputf("%d items", {2});
  EXPECT_EQ(out_.str(), "2 items\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(LoggerTest, EntryTypesCarryTheirIndicators) {
  auto log = NewLogger();
  log->Infof("i%d", {1});
  log->Warningf("w");
  log->Errorf("e %s", {"x"});
  log->Success("s", {"k", true});
  log->Successf("s%s", {"f"});
  // Indicators depend on the exact type string: DEBUG has none, and lower-case info does not count
  // as INFO.
  log->Print("dbg", {}, "DEBUG");
  log->Print("lower", {}, "info");
  EXPECT_EQ(err_.str(), "[i] i1\n[!] w\n[x] e x\n[ok] s k=true\n[ok] sf\ndbg\nlower\n");
  EXPECT_EQ(GetLogTypeIndicator("OUTPUT"), "");
  EXPECT_EQ(GetLogTypeIndicator("SUCCESS"), "[ok] ");
}

TEST_F(LoggerTest, ModuleLevelErrorfWritesAnErrorEntry) {
  Errorf("Unable to find the related ORBAL Context: %+v", {base::Error("context \"x\" not found")});
  Errorf("Failed to marshal the Namespaces list");
  EXPECT_EQ(err_.str(),
            "[x] Unable to find the related ORBAL Context: context \"x\" not found\n"
            "[x] Failed to marshal the Namespaces list\n");
}

TEST_F(LoggerTest, FatalWritesTheEntryThenExitsWithOne) {
  auto moduleLevel = support::RunInChild([]() -> int {
    // The child starts with the redirected writer, whose err_ is a copy the parent cannot read.
    // With nullptr the entry goes to the child's real standard error instead.
    SharedWriter().SetStderr(nullptr);
    Fatal(base::Error("boom"), "");
  });
  EXPECT_EQ(moduleLevel.exitCode, 1);
  EXPECT_EQ(moduleLevel.err, "[x] : boom\n");

  auto method = support::RunInChild([]() -> int {
    SharedWriter().SetStderr(nullptr);
    NewLogger()->WithName("plugin")->Fatal(base::Error("bad descriptor"), "build", {"name", "ns"});
    return 0;  // not reached
  });
  EXPECT_EQ(method.exitCode, 1);
  EXPECT_EQ(method.err, "[plugin] [x] build: bad descriptor name=\"ns\"\n");
}

TEST_F(LoggerTest, KeyValuesRenderInFirstAppearanceOrderAsJson) {
  struct Case {
    KeyValues items;
    std::string want;
  };
  // A repeated key keeps its first position but takes its last value: k=1, k=2, j=3 prints k=2
  // j=3. An error under the key error joins the message; under cause it prints as a quoted string.
  // The sep input is split because a hex escape takes in the hex digits after it, so \xa8 followed
  // directly by b would be one escape.
  const Case cases[] = {
      {{"k", 1, "k", 2, "j", 3}, "[i] m k=2 j=3\n"},
      {{"error", base::Error("bad")}, "[i] m: bad\n"},
      {{"cause", base::Error("x")}, "[i] m cause=\"x\"\n"},
      {{"html", "<a&b>"},
       R"([i] m html="\u003ca\u0026b\u003e")"
       "\n"},
      {{"sep",
        "a\xe2\x80\xa8"
        "b\xc3\xa9"},
       R"([i] m sep="a\u2028b)"
       "\xc3\xa9\"\n"},
      {{"ctl", "a\"\x01\n\xff"},
       R"([i] m ctl="a\"\u0001\n\ufffd")"
       "\n"},
      {{"none", nullptr, "f", 100.0, "tiny", 1e-7, "big", 1e21, "neg", -2},
       "[i] m none=null f=100 tiny=1e-7 big=1e+21 neg=-2\n"},
      {{"list", std::vector<std::string>{"a", "b"}, "map",
        std::map<std::string, int>{{"z", 1}, {"a", 2}}},
       R"([i] m list=["a","b"] map={"a":2,"z":1})"
       "\n"},
      {{"msg", "overridden by the message"}, "[i] m\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    err_.str("");
    NewLogger()->Info("m", c.items);
    EXPECT_EQ(err_.str(), c.want);
  }
}

TEST_F(LoggerTest, MalformedItemsWarnAndWriteAnEmptyEntry) {
  struct Case {
    Logger logger;
    KeyValues items;
    std::string warning;
  };
  const Case cases[] = {
      {NewLogger(), {"k"}, "log entry cannot have odd number off keyAndValues"},
      {NewLogger(), {5, "v"}, "WARNING: key is not a string: 5"},
      {NewLogger()->WithValues({"msg", 5}), {}, "WARNING: the msg value is not of type string: 5"},
      {NewLogger(), {"error", "text"}, "WARNING: the error value is not of type error: text"},
      {NewLogger(),
       {"error", base::Error()},
       "WARNING: the error value is not of type error: <nil>"},
      {NewLogger(), {"ratio", std::nan("")}, "Failed to marshal NaN: json: unsupported value: NaN"},
      {NewLogger(),
       {"l", std::vector<double>{1, std::numeric_limits<double>::infinity()}},
       "Failed to marshal [1 +Inf]: json: unsupported value: +Inf"},
  };
  // With timestamps on, the empty entry still shows as its header alone.
  SharedWriter().ShowTimestamp(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    err_.str("");
    c.logger->Info("m", c.items);
    const std::string got = err_.str();
    // Has to stop on a mismatch: a match proves that got is at least as long as the warning,
    // without which the substr below would throw.
    ASSERT_EQ(got.substr(0, c.warning.size()), c.warning);
    EXPECT_THAT(got.substr(c.warning.size()),
                MatchesRegex(std::string(kTimestamp) + "(Z|[+-][0-9]{2}:[0-9]{2}) $"));
  }
}

TEST_F(LoggerTest, HeaderIsRfc3339LocalTime) {
  SharedWriter().ShowTimestamp(true);
  {
    support::ScopedEnv tz("TZ", "UTC0");
    NewLogger()->Info("utc");
  }
  {
    // POSIX TZ counts offsets west of UTC as positive, so -1:30 means ahead of UTC and prints as
    // +01:30.
    support::ScopedEnv tz("TZ", "<+0130>-1:30");
    NewLogger()->Info("ahead");
  }
  const std::string got = err_.str();
  // One past the newline, so the first entry keeps its line end. With no newline npos + 1 wraps to
  // 0, and the first match fails on an empty string.
  const auto split = got.find('\n') + 1;
  EXPECT_THAT(got.substr(0, split), MatchesRegex(std::string(kTimestamp) + "Z \\[i\\] utc\n"));
  EXPECT_THAT(got.substr(split),
              MatchesRegex(std::string(kTimestamp) + "\\+01:30 \\[i\\] ahead\n"));
}

TEST_F(LoggerTest, DerivedLoggersLeaveTheirSourceUnchanged) {
  auto base = NewLogger()->WithName("a")->WithValues({"x", 1});
  // An empty name still adds the separator, giving a/, and WithCallDepth leaves the text as it is.
  // Level 2 is within the default threshold 3, so the entry shows.
  auto derived = base->WithName("")->WithValues({"y", 2})->V(2)->WithCallDepth(3);
  base->Info("m");
  derived->Info("m");
  EXPECT_EQ(err_.str(), "[a] [i] m x=1\n[a/] [i] m x=1 y=2\n");
  EXPECT_EQ(base->Level(), 0);
  EXPECT_EQ(derived->Level(), 2);
  EXPECT_EQ(base->CloneWithLevel(7)->Level(), 7);
  EXPECT_EQ(base->Clone()->Threshold(), base->Threshold());
}

TEST_F(LoggerTest, ThresholdCellIsSharedAndSetThresholdReplacesIt) {
  auto root = NewLogger();
  // The threshold itself is still enabled: at the default 3, level 3 passes and level 4 does not.
  auto four = root->V(4);
  EXPECT_TRUE(root->V(3)->Enabled());
  EXPECT_FALSE(four->Enabled());
  four->Info("hidden");
  EXPECT_EQ(err_.str(), "");

  *root->Threshold() = 4;  // seen by every logger derived from root
  EXPECT_TRUE(four->Enabled());
  four->Info("shown");
  EXPECT_EQ(err_.str(), "[i] shown\n");

  auto own = std::make_shared<std::int32_t>(-5);
  four->SetThreshold(own);
  EXPECT_FALSE(four->Enabled());
  EXPECT_TRUE(root->V(4)->Enabled());  // root keeps its own cell
  EXPECT_EQ(*root->Threshold(), 4);
  // Without a cell there is no limit, and a logger derived from four inherits that state.
  four->SetThreshold(nullptr);
  EXPECT_TRUE(four->V(1000)->Enabled());
}

TEST(LogThreshold, ParsesAnUnsigned32BitDecimal) {
  struct Case {
    std::optional<std::string> value;
    std::int32_t want;
    bool invalid;
  };
  // The number is read as unsigned 32-bit and its bits kept as signed: 4294967295 becomes -1. One
  // more than that, a sign, a space or a fraction is refused with a complaint, and the threshold
  // falls back to 3. Empty counts as unset, without a complaint.
  const Case cases[] = {
      {std::nullopt, 3, false},  {"", 3, false},
      {"0", 0, false},           {"007", 7, false},
      {"4294967295", -1, false}, {"2147483648", std::numeric_limits<std::int32_t>::min(), false},
      {"abc", 3, true},          {"-1", 3, true},
      {"+1", 3, true},           {" 1", 3, true},
      {"4294967296", 3, true},   {"1.5", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    support::ScopedEnv env("ZARN_CLI_LOG_LEVEL", c.value);
    std::ostringstream captured;
    // The complaint comes while the logger is being built, so std::cerr is swapped around that
    // call alone. It must get its own buffer back before captured is destroyed.
    auto* old = std::cerr.rdbuf(captured.rdbuf());
    auto logger = NewLogger();
    std::cerr.rdbuf(old);
    EXPECT_EQ(*logger->Threshold(), c.want);
    EXPECT_EQ(captured.str(),
              c.invalid ? "invalid value \"" + *c.value + "\" for ZARN_CLI_LOG_LEVEL\n" : "");
  }
}

TEST(LogThreshold, ZeroEnablesOnlyLevelZero) {
  support::ScopedEnv env("ZARN_CLI_LOG_LEVEL", "0");
  auto logger = NewLogger();
  EXPECT_TRUE(logger->Enabled());
  EXPECT_FALSE(logger->V(1)->Enabled());
}

}  // namespace
}  // namespace runtime
