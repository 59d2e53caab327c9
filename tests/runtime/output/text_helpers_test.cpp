/*
 * Pins the prefix check as exact on bytes and case: an empty prefix matches, one longer than the
 * text does not.
 */
#include "runtime/output/text_helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BeginsWith, ComparesBytesCaseSensitively) {
  EXPECT_TRUE(runtime::BeginsWith("anything", ""));
  EXPECT_TRUE(runtime::BeginsWith("", ""));
  EXPECT_TRUE(runtime::BeginsWith("prefix-rest", "prefix"));
  EXPECT_FALSE(runtime::BeginsWith("Prefix", "prefix"));
  EXPECT_FALSE(runtime::BeginsWith("ab", "abc"));
}

}  // namespace
