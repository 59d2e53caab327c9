/*
 * Checks how a command path is split into words, how parts are joined back into an invocation
 * string, and how a context is read from the environment. The first two are plain calls on
 * literals. The last sets variables through scoped objects, so their nesting decides what a lookup
 * sees.
 */
#include "runtime/plugin/invocation_context.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace runtime {
namespace {

using Words = std::vector<std::string>;

TEST(HierarchyFromPath, SplitsAtRunsOfWhiteSpace) {
  EXPECT_EQ(hierarchyFromPath(""), Words{});
  EXPECT_EQ(hierarchyFromPath(" \t \t"), Words{});
  EXPECT_EQ(hierarchyFromPath("  a   b "), (Words{"a", "b"}));
  // The UTF-8 pair C2 A0, a no-break space, separates words just as the newline does. The literal
  // is broken before "c" because a hex escape swallows the hex digits after it.
  EXPECT_EQ(hierarchyFromPath("a\nb\xC2\xA0"
                              "c"),
            (Words{"a", "b", "c"}));
  EXPECT_EQ(hierarchyFromPath("h\xC3\xA9 x"), (Words{"h\xC3\xA9", "x"}));
  EXPECT_EQ(hierarchyFromPath("a\xE2\x80\xAF"
                              "b\xE3\x80\x80"
                              "c"),
            (Words{"a", "b", "c"}));
  // A cut-off sequence is part of the word, and takes no letter after it with it.
  EXPECT_EQ(hierarchyFromPath("a\xE2\x80"
                              "b c"),
            (Words{"a\xE2\x80"
                   "b",
                   "c"}));
}

TEST(BuildInvocationString, DropsBlankPartsKeepsOthersUntrimmed) {
  EXPECT_EQ(buildInvocationString({}), "");
  EXPECT_EQ(buildInvocationString({"", "ns"}), "ns");
  EXPECT_EQ(buildInvocationString({"a b", "c"}), "a b c");
  EXPECT_EQ(buildInvocationString({"   ", "ns"}), "ns");
  // A part vanishes when it is wholly blank. This one keeps both its spaces, and the joining space
  // makes two before "ns".
  EXPECT_EQ(buildInvocationString({" ops ", "ns"}), " ops  ns");
  EXPECT_EQ(buildInvocationString({"  zarn", "get [flags]"}), "  zarn get [flags]");
  EXPECT_EQ(buildInvocationString({"  zarn", " "}), "  zarn");
}

TEST(GetInvocationContext, ReadsTheEnvironmentEveryTime) {
  support::ScopedEnv group(cli_env::kInvokedGroup, std::nullopt);
  support::ScopedEnv command(cli_env::kInvokedCommand, std::nullopt);
  support::ScopedEnv mapped(cli_env::kCommandMappedFrom, "get");
  // The mapped-from variable alone makes no context while group and command are both unset.
  EXPECT_FALSE(GetInvocationContext().has_value());

  {
    support::ScopedEnv cmd(cli_env::kInvokedCommand, "ns");
    auto ctx = GetInvocationContext();
    ASSERT_TRUE(ctx.has_value());
    EXPECT_EQ(ctx->CLIInvocationString(), "ns");
    EXPECT_EQ(ctx->InvokedCommandName(), "ns");
    EXPECT_EQ(ctx->MappedSourceCommandPath(), "get");
  }
  {
    support::ScopedEnv grp(cli_env::kInvokedGroup, "a b");
    support::ScopedEnv cmd(cli_env::kInvokedCommand, "c");
    EXPECT_EQ(GetInvocationContext()->CLIInvocationString(), "a b c");
  }
  // The inner scopes have ended, so a context remembered from an earlier call would show up here.
  EXPECT_FALSE(GetInvocationContext().has_value());
}

}  // namespace
}  // namespace runtime
