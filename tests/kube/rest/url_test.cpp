/*
 * Checks that query escaping turns a space into a plus sign while path escaping gives %20, and
 * that encoded query keys come out sorted.
 */
#include "kube/rest/url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(QueryEscape, FormEncodesAndSortsByKey) {
  EXPECT_EQ(kube::QueryEscape("a=b,c!d e~_.-/+%"), "a%3Db%2Cc%21d+e~_.-%2F%2B%25");
  EXPECT_EQ(kube::EncodeQuery({{"limit", "500"}, {"continue", "x=="}, {"fieldSelector", ""}}),
            "continue=x%3D%3D&fieldSelector=&limit=500");
  EXPECT_EQ(kube::PathEscape("a b/c:d"), "a%20b%2Fc:d");
}

}  // namespace
