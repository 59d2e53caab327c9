#include "base/error.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Error, WrapAddsContextAndKeepsSuccess) {
  EXPECT_EQ(base::Error("boom").Wrap("reading x").Message(), "reading x: boom");
  EXPECT_FALSE(base::Error().Wrap("reading x"));
  EXPECT_FALSE(base::Error(""));
}

TEST(Error, JoinKeepsOrderAndSkipsSuccess) {
  EXPECT_EQ(base::Join({base::Error("a"), base::Error(), base::Error("b")}).Message(), "a; b");
  EXPECT_FALSE(base::Join({base::Error(), base::Error()}));
  EXPECT_FALSE(base::Join({}));
}

}  // namespace
