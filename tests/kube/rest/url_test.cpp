#include "kube/rest/url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ParseUrl, SplitsServerUrls) {
  struct Case {
    std::string in, scheme, host, port, path, query, hostPort;
  };
  const Case cases[] = {
      {"https://h:8443/k8s/clusters/c1", "https", "h", "8443", "/k8s/clusters/c1", "", "h:8443"},
      {"HTTPS://[::1]:6443/", "https", "::1", "6443", "/", "", "[::1]:6443"},
      {"https://[fe80::1]", "https", "fe80::1", "", "", "", "[fe80::1]"},
      {"https://user:pw@h/p?x=1#f", "https", "h", "", "/p", "x=1", "h"},
      {"10.0.0.1:6443", "", "10.0.0.1", "6443", "", "", "10.0.0.1:6443"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto url = kube::ParseUrl(c.in);
    ASSERT_TRUE(url) << url.error().Message();
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->query, c.query);
    EXPECT_EQ(url->HostPort(), c.hostPort);
    EXPECT_EQ(url->String().find("pw"), std::string::npos);
  }
}

TEST(ParseUrl, RejectsMalformedUrls) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", "parse \"\": empty url"},
      {"https://h:x", "parse \"https://h:x\": invalid port \":x\" after host"},
      {"https://h:99999", "parse \"https://h:99999\": invalid port \":99999\" after host"},
      {"https://[::1", "parse \"https://[::1\": missing ']' in host"},
      {"https://::1:443", "parse \"https://::1:443\": IPv6 address must be in square brackets"},
      {"https:///path", "parse \"https:///path\": missing host"},
      {"https://a b", "parse \"https://a b\": invalid character in URL"},
      {"1http://h", "parse \"1http://h\": missing protocol scheme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto url = kube::ParseUrl(c.in);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().Message(), c.want);
  }
}

TEST(HostPort, BracketsIPv6Only) {
  EXPECT_EQ(kube::JoinHostPort("::1", "443"), "[::1]:443");
  EXPECT_EQ(kube::JoinHostPort("api.example.com", "443"), "api.example.com:443");
  EXPECT_EQ(kube::JoinHostPort("10.0.0.1", "443"), "10.0.0.1:443");
  EXPECT_EQ(kube::StripBrackets("[::1]"), "::1");
  EXPECT_EQ(kube::StripBrackets("h"), "h");
}

TEST(QueryEscape, FormEncodesAndSortsByKey) {
  EXPECT_EQ(kube::QueryEscape("a=b,c!d e~_.-/+%"), "a%3Db%2Cc%21d+e~_.-%2F%2B%25");
  EXPECT_EQ(kube::EncodeQuery({{"limit", "500"}, {"continue", "x=="}, {"fieldSelector", ""}}),
            "continue=x%3D%3D&fieldSelector=&limit=500");
  EXPECT_EQ(kube::PathEscape("a b/c:d"), "a%20b%2Fc:d");
}

}  // namespace
