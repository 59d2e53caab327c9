// Comparing large texts in tests without printing them: gtest shows both sides of a failed
// EXPECT_EQ whole, and for texts of many lines works out a line diff whose cost grows with the
// product of their line counts (gigabytes for outputs of 100,000 records).
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace support {

// Success when `got` and `want` are the same bytes; otherwise a short account of the first
// difference: both sizes, the offset and line of the first differing byte, and up to 40 bytes
// of each text from a little before it, escaped.
//   EXPECT_TRUE(support::SameText(output, golden));
::testing::AssertionResult SameText(std::string_view got, std::string_view want);

}  // namespace support
