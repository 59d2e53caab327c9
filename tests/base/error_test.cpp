/*
 * Checks base::Error as a value that tests false on success, so EXPECT_FALSE on an error below
 * means that nothing went wrong. An empty message counts as success, and the operations that add
 * context, marks or other errors must not turn success into failure. TextPosition, which words a
 * byte offset as line and column, is checked here too.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>

namespace {

TEST(Error, WrapAddsContextAndKeepsSuccess) {
  EXPECT_EQ(base::Error("boom").Wrap("reading x").Message(), "reading x: boom");
  EXPECT_FALSE(base::Error().Wrap("reading x"));
  EXPECT_FALSE(base::Error(""));
}

TEST(Error, RetryableMarkIsKeptByWrapAndNeverOnSuccess) {
  const base::Error plain("connection reset");
  // AsRetryable returns a marked copy and leaves `plain` as it was. The mark takes part in
  // comparison, so the two differ despite equal messages.
  const base::Error marked = plain.AsRetryable();
  EXPECT_FALSE(plain.Retryable());
  EXPECT_TRUE(marked.Retryable());
  EXPECT_EQ(marked.Message(), "connection reset");
  EXPECT_NE(marked, plain);
  EXPECT_TRUE(marked.Wrap("listing").Retryable());
  EXPECT_EQ(marked.Wrap("listing").Message(), "listing: connection reset");
  EXPECT_FALSE(plain.Wrap("listing").Retryable());
  EXPECT_FALSE(base::Error().AsRetryable().Retryable());
  EXPECT_FALSE(base::Error().AsRetryable());
}

TEST(Error, JoinKeepsOrderAndSkipsSuccess) {
  EXPECT_EQ(base::Join({base::Error("a"), base::Error(), base::Error("b")}).Message(), "a; b");
  EXPECT_FALSE(base::Join({base::Error(), base::Error()}));
  EXPECT_FALSE(base::Join({}));
}

TEST(Error, SystemReasonAsTheCLibraryOrGoWordsIt) {
  const base::Error missing = base::SystemError("open /x", ENOENT);
  EXPECT_EQ(missing.Message(), "open /x: No such file or directory");
  EXPECT_EQ(base::LowerCaseReason(missing).Message(), "open /x: no such file or directory");
  // Only the first letter after the last ": " changes; nothing to change keeps the text.
  EXPECT_EQ(base::LowerCaseReason(base::Error("A: B: Cd")).Message(), "A: B: cd");
  // Without a ": " no part counts as the reason, so even the leading capital stays.
  EXPECT_EQ(base::LowerCaseReason(base::Error("No colon")).Message(), "No colon");
  EXPECT_EQ(base::LowerCaseReason(base::Error("ends: ")).Message(), "ends: ");
  EXPECT_FALSE(base::LowerCaseReason(base::Error()));
}

TEST(TextPosition, CountsLinesAndBytesFromOne) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    std::string want;
  };
  const Case cases[] = {
      {"abc", 0, "line 1, column 1"},
      {"abc", 2, "line 1, column 3"},
      {"ab\ncd", 2, "line 1, column 3"},  // the line break itself ends line 1
      {"ab\ncd", 3, "line 2, column 1"},
      {"a\n\n\xc3\xa9x", 5, "line 3, column 3"},  // columns count bytes
      {"ab", 2, "line 1, column 3"},              // just past the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::TextPosition(c.text, c.offset), c.want) << c.text << " @" << c.offset;
  }
}

}  // namespace
