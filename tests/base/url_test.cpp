#include "base/url.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(ParseUrl, SplitsHostPortAndPath) {
  struct Case {
    std::string in;
    std::string scheme, host, port, path;
  };
  // The scheme is lower-cased while the host keeps its case. Query and fragment are not part of
  // the path, and a colon with nothing after it gives an empty port. In a bracketed host `%25`
  // decodes to the "%" before the zone.
  const Case cases[] = {
      {"https://sup.example.com", "https", "sup.example.com", "", ""},
      {"https://Sup.Example.COM:6443/a/b?q=1#f", "https", "Sup.Example.COM", "6443", "/a/b"},
      {"HTTP://user:pw@10.0.0.1:8443/", "http", "10.0.0.1", "8443", "/"},
      {"https://u:p@ss@proxy:3128", "https", "proxy", "3128", ""},  // user info up to the last @
      {"https://[::1]:443/x", "https", "::1", "443", "/x"},
      {"https://[fe80::1%25eth0]", "https", "fe80::1%eth0", "", ""},
      {"https://caf%C3%a9.example", "https", "caf\xC3\xA9.example", "", ""},
      // Bytes from 0x80 up stand in a host as they are.
      {"https://\x80\xFF.example", "https", "\x80\xFF.example", "", ""},
      {"https://host:", "https", "host", "", ""},
      {"sup.example.com", "", "", "", "sup.example.com"},
      {"//sup.example.com/p", "", "sup.example.com", "", "/p"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = ParseUrl(c.in);
    // Ends the test on a failed parse, because the fields below can be read only from a result
    // that holds a value.
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->scheme, c.scheme);
    EXPECT_EQ(got->host, c.host);
    EXPECT_EQ(got->port, c.port);
    EXPECT_EQ(got->path, c.path);
  }
}

TEST(ParseUrl, RejectsMalformedEndpoints) {
  struct Case {
    std::string in;
    std::string message;
  };
  // `%2F` is a complete escape but is refused in a host, whereas `%C3%a9` in the table of accepted
  // inputs is decoded. An incomplete escape is quoted as far as it goes, so `[::1%]` reports just
  // "%". The input appears in the message unchanged, even with a raw line break in it.
  const Case cases[] = {
      {"https://host:abc/", R"(parse "https://host:abc/": invalid port ":abc" after host)"},
      {"https://[::1/", R"(parse "https://[::1/": missing ']' in host)"},
      {"https://[::1]x/", R"(parse "https://[::1]x/": invalid port "x" after host)"},
      {"://host", R"(parse "://host": missing protocol scheme)"},
      {"10.0.0.1:6443", R"(parse "10.0.0.1:6443": first path segment in URL cannot contain colon)"},
      {"https://ho st/", R"(parse "https://ho st/": invalid character " " in host name)"},
      {"https://a%2Fb/", R"(parse "https://a%2Fb/": invalid URL escape "%2F")"},
      {"https://a%C/", R"(parse "https://a%C/": invalid URL escape "%C")"},
      {"https://a%CG/", R"(parse "https://a%CG/": invalid URL escape "%CG")"},
      {"https://[::1%]/", R"(parse "https://[::1%]/": invalid URL escape "%")"},
      {"https://host\n/", "parse \"https://host\n/\": net/url: invalid control character in URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = ParseUrl(c.in);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

// A colon in the host is what calls for brackets, since the port could not be told apart
// otherwise. An empty host is let through and gives `:443`.
TEST(JoinHostPort, BracketsIPv6Hosts) {
  EXPECT_EQ(JoinHostPort("sup.example.com", "443"), "sup.example.com:443");
  EXPECT_EQ(JoinHostPort("10.0.0.1", "443"), "10.0.0.1:443");
  EXPECT_EQ(JoinHostPort("::1", "443"), "[::1]:443");
  EXPECT_EQ(JoinHostPort("", "443"), ":443");
}

TEST(ParseServerUrl, SplitsServerUrls) {
  struct Case {
    std::string in, scheme, host, port, path, query, hostPort;
  };
  const Case cases[] = {
      {"https://h:8443/k8s/clusters/c1", "https", "h", "8443", "/k8s/clusters/c1", "", "h:8443"},
      {"HTTPS://[::1]:6443/", "https", "::1", "6443", "/", "", "[::1]:6443"},
      {"https://[fe80::1]", "https", "fe80::1", "", "", "", "[fe80::1]"},
      {"https://user:pw@h/p?x=1#f", "https", "h", "", "/p", "x=1", "h"},
      // User info up to the last @, even when the password holds "@" and ":".
      {"https://u:pw@s:s@proxy:3128", "https", "proxy", "3128", "", "", "proxy:3128"},
      {"10.0.0.1:6443", "", "10.0.0.1", "6443", "", "", "10.0.0.1:6443"},
      {"https://h:65535", "https", "h", "65535", "", "", "h:65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto url = ParseServerUrl(c.in);
    ASSERT_TRUE(url) << url.error().Message();
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->query, c.query);
    EXPECT_EQ(url->HostPort(), c.hostPort);
    // Only the rows with user info contain "pw", as part of the password, so for them this shows
    // that String leaves the password out.
    EXPECT_EQ(url->String().find("pw"), std::string::npos);
  }
}

TEST(ParseServerUrl, RejectsMalformedUrls) {
  struct Case {
    std::string in, want;
  };
  // 65536 is one past the highest port, which the table of accepted URLs includes. Without
  // brackets `::1:443` does not show where the address ends, so it is refused instead of split at
  // the last colon. A scheme may not start with a digit, which rules out `1http`.
  const Case cases[] = {
      {"", "parse \"\": empty url"},
      {"https://h:x", "parse \"https://h:x\": invalid port \":x\" after host"},
      {"https://h:99999", "parse \"https://h:99999\": invalid port \":99999\" after host"},
      {"https://h:65536", "parse \"https://h:65536\": invalid port \":65536\" after host"},
      {"https://[::1", "parse \"https://[::1\": missing ']' in host"},
      {"https://::1:443", "parse \"https://::1:443\": IPv6 address must be in square brackets"},
      {"https:///path", "parse \"https:///path\": missing host"},
      {"https://a b", "parse \"https://a b\": invalid character in URL"},
      {"1http://h", "parse \"1http://h\": missing protocol scheme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto url = ParseServerUrl(c.in);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().Message(), c.want);
  }
}

TEST(HostPort, BracketsIPv6Only) {
  EXPECT_EQ(JoinHostPort("::1", "443"), "[::1]:443");
  EXPECT_EQ(JoinHostPort("api.example.com", "443"), "api.example.com:443");
  EXPECT_EQ(JoinHostPort("10.0.0.1", "443"), "10.0.0.1:443");
  // A host that already has its brackets must not get a second pair, although it contains colons.
  EXPECT_EQ(JoinHostPort("[::1]", "443"), "[::1]:443");
}

}  // namespace
}  // namespace base
