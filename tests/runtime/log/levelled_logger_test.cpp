/*
 * Captures a logger's output in a string stream and compares it byte for byte. The level decides
 * which messages appear, and the styling hook decides whether the indicator is wrapped in colour
 * codes.
 */
#include "runtime/log/levelled_logger.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace runtime {
namespace {

TEST(LevelledLogger, ErrorsFromLevelOneDebugFromLevelFour) {
  struct Case {
    std::int64_t level;
    std::string want;
  };
  // Levels up to 0 print nothing, 1 to 3 print errors, and 4 upwards add debug lines.
  const Case cases[] = {
      {-1, ""},
      {0, ""},
      {1, "✖  Error: boom\n"},
      {3, "✖  Error: boom\n"},
      {4, "✖  Error: boom\n▶  Log level: 4\n"},
      {9, "✖  Error: boom\n▶  Log level: 9\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    std::ostringstream out;
    LevelledLogger logger(&out);
    // Fixes the styling decision, so the expected text holds no escape codes.
    logger.SetStylingHook([] { return false; });
    logger.SetLevel(c.level);
    logger.Errorf("Error: %s", {"boom"});
    logger.Debugf("Log level: %d", {logger.Level()});
    EXPECT_EQ(out.str(), c.want);
  }
}

TEST(LevelledLogger, DefaultLevelShowsErrorsOnly) {
  std::ostringstream out;
  LevelledLogger logger(&out);
  logger.SetStylingHook([] { return false; });
  EXPECT_EQ(logger.Level(), 3);
  logger.Debug("hidden");
  // The message brings its own newline and the output still ends in one, whereas messages without
  // a newline have one added.
  logger.Error("shown\n");
  EXPECT_EQ(out.str(), "✖  shown\n");
}

TEST(LevelledLogger, ColoursIndicatorOnlyWhenStylingIsAllowed) {
  std::ostringstream out;
  LevelledLogger logger(&out);
  logger.SetLevel(4);
  logger.SetStylingHook([] { return true; });
  logger.Error("e");
  logger.Debugf("Using endpoint: %s", {"https://10.0.0.1:443"});
  EXPECT_EQ(out.str(),
            "\x1b[31m✖\x1b[0m  e\n"
            "\x1b[36m▶\x1b[0m  Using endpoint: https://10.0.0.1:443\n");
}

}  // namespace
}  // namespace runtime
