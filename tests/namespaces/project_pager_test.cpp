/*
 * Checks the loop that gathers all pages of created namespaces into one list. A scripted lister
 * stands in for the server: it records the options of each request and hands out prepared pages or
 * errors in order. The loop passes each page's continue token to the next request and stops at an
 * empty token or a page without items.
 */
#include "namespaces/project_pager.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace namespaces {
namespace {

// Builds a page with items ns-<first> to ns-<first+count-1>. The token is pasted in unescaped, so
// it must not hold quotes or backslashes.
std::string page(const std::string& token, int first, int count) {
  std::string body = R"({"metadata":{"continue":")" + token + R"("},"items":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) body += ",";
    body += R"({"metadata":{"name":"ns-)" + std::to_string(first + i) + R"(","namespace":"proj"}})";
  }
  return body + "]}";
}

// A lister that records the options it was called with and answers from a script.
struct ScriptedLister {
  std::deque<base::Result<std::string>> replies;
  std::vector<kube::ListOptions> calls;

  PageLister Fn() {
    return [this](const kube::ListOptions& options) -> base::Result<std::string> {
      calls.push_back(options);
      // Running out of replies, or an eleventh call, gives an error, so a loop that fails to stop
      // ends the test instead of hanging it.
      if (replies.empty() || calls.size() > 10) return base::Fail("unexpected request");
      auto reply = std::move(replies.front());
      replies.pop_front();
      return reply;
    };
  }
};

TEST(ListCreatedSvns, FollowsContinueTokensAndKeepsPageOrder) {
  ScriptedLister lister;
  // Pages of 500, 500 and 200 items make 1200, and the empty token on the third ends the listing.
  lister.replies = {page("t1", 0, 500), page("t2", 500, 500), page("", 1000, 200)};
  auto got = ListCreatedSvns(lister.Fn());
  ASSERT_TRUE(got) << got.error().Message();
  ASSERT_EQ(lister.calls.size(), 3u);
  const std::string wantTokens[] = {"", "t1", "t2"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lister.calls[i].fieldSelector, "status.phase=Created");
    EXPECT_EQ(lister.calls[i].limit, 500);
    EXPECT_EQ(lister.calls[i].continueToken, wantTokens[i]);
  }
  ASSERT_EQ(got->Items.size(), 1200u);
  // Steps of 199 sample all three pages, for example 398, 597 and 1194, so pages joined out of
  // order would show.
  for (int i = 0; i < 1200; i += 199) EXPECT_EQ(got->Items[i].Name, "ns-" + std::to_string(i));
}

// The second page still carries "t2", but having no items it ends the listing without a third
// request.
TEST(ListCreatedSvns, AnEmptyPageEndsTheListingDespiteAToken) {
  ScriptedLister lister;
  lister.replies = {page("t1", 0, 2), page("t2", 0, 0)};
  auto got = ListCreatedSvns(lister.Fn());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(lister.calls.size(), 2u);
  EXPECT_EQ(got->Items.size(), 2u);
}

// The two items of the good first page are not returned as a partial result, whether the second
// request fails or its reply is cut-off JSON.
TEST(ListCreatedSvns, AnyFailingPageFailsTheWholeListing) {
  {
    ScriptedLister lister;
    lister.replies = {page("t1", 0, 2), base::Fail("Unauthorized")};
    auto got = ListCreatedSvns(lister.Fn());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), "Unauthorized");
  }
  {
    ScriptedLister lister;
    lister.replies = {page("t1", 0, 2), std::string(R"({"items":[{"metadata":)")};
    auto got = ListCreatedSvns(lister.Fn());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message().rfind("decode supervisor namespaces: ", 0), 0u);
    EXPECT_EQ(lister.calls.size(), 2u);
  }
}

}  // namespace
}  // namespace namespaces
