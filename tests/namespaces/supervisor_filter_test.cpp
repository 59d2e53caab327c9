/*
 * Checks which records of a reply are kept for a context's endpoint, and what is logged on the
 * way. The host name is taken from the endpoint URL and compared with each record's master host
 * and first DNS name; matches keep the order of the reply. The tests build a context from an
 * endpoint string, filter a fixed reply and compare the namespace names, with a captured log set
 * to the level under test.
 */
#include "namespaces/supervisor_filter.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "runtime/log/levelled_logger.hpp"
#include "support/captured_log.hpp"

namespace namespaces {
namespace {

using support::CapturedLog;

runtime::Context contextWithEndpoint(std::string endpoint) {
  runtime::Context context;
  context.Name = "lab";
  context.ClusterOpts = runtime::ClusterServer{.Endpoint = std::move(endpoint)};
  return context;
}

std::vector<std::string> names(const std::vector<KrelsoSupervisorNamespace>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.Namespace);
  return out;
}

// "by-second-dns" has the host only as its second DNS name, which must not count; "by-both"
// matches in two ways and must still come out once.
const std::vector<KrelsoSupervisorNamespace> kReply = {
    {"by-master", "sup.example.com", 6443, {"other.example.com"}},
    {"by-first-dns", "10.0.0.9", 6443, {"sup.example.com", "x.example.com"}},
    {"by-second-dns", "10.0.0.9", 6443, {"x.example.com", "sup.example.com"}},
    {"no-dns", "10.0.0.9", 6443, {}},
    {"by-both", "sup.example.com", 6443, {"sup.example.com"}},
};

TEST(GetFilteredNamespaces, KeepsMasterHostOrFirstDNSNameMatchesInOrder) {
  struct Case {
    std::string endpoint;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"https://sup.example.com", {"by-master", "by-first-dns", "by-both"}},
      {"https://sup.example.com:6443/some/path", {"by-master", "by-first-dns", "by-both"}},
      {"https://SUP.example.com", {}},
      {"https://10.0.0.9", {"by-first-dns", "by-second-dns", "no-dns"}},
      // No host name: the empty target equals the empty first DNS name of a record without any.
      {"sup.example.com", {"no-dns"}},
  };
  // Match lines appear at level 4, so at level 3 a successful filter must log nothing.
  CapturedLog log(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(names(GetFilteredNamespaces(contextWithEndpoint(c.endpoint), kReply)), c.want);
  }
  EXPECT_EQ(log.Text(), "");
}

TEST(GetFilteredNamespaces, MatchesIPv6HostsWithoutBrackets) {
  // The URL's brackets are not part of the host: [::1] becomes ::1, which equals the first
  // record's host but not the second's.
  std::vector<KrelsoSupervisorNamespace> reply = {{"v6", "::1", 0, {}},
                                                  {"bracketed", "[::1]", 0, {}}};
  EXPECT_EQ(names(GetFilteredNamespaces(contextWithEndpoint("https://[::1]:443"), reply)),
            std::vector<std::string>{"v6"});
}

TEST(GetFilteredNamespaces, LogsEachMatchAtDebugLevel) {
  CapturedLog log(4);
  GetFilteredNamespaces(contextWithEndpoint("https://sup.example.com"), kReply);
  EXPECT_EQ(log.Text(),
            "▶  Namespace by-master: Host sup.example.com matches\n"
            "▶  Namespace by-first-dns: Host sup.example.com matches\n"
            "▶  Namespace by-both: Host sup.example.com matches\n");
}

TEST(GetFilteredNamespaces, UnparsableEndpointKeepsNothingAndLogs) {
  // The port "abc" is not a number, so the URL does not parse. The result is an empty list, and
  // the log line is what tells this from no match.
  CapturedLog log(1);
  EXPECT_TRUE(GetFilteredNamespaces(contextWithEndpoint("https://sup:abc"), kReply).empty());
  EXPECT_EQ(log.Text(), "✖  Unable to parse the Supervisor hostname https://sup:abc\n");
}

// The arguments are the master host, the first DNS name and the target; case and a trailing dot
// both count as differences.
TEST(ControlPlaneHostMatchesTarget, ComparesExactly) {
  EXPECT_TRUE(controlPlaneHostMatchesTarget("a.example", "", "a.example"));
  EXPECT_TRUE(controlPlaneHostMatchesTarget("", "a.example", "a.example"));
  EXPECT_FALSE(controlPlaneHostMatchesTarget("A.example", "a.example.", "a.example"));
  EXPECT_FALSE(controlPlaneHostMatchesTarget("", "", "a.example"));
  EXPECT_TRUE(controlPlaneHostMatchesTarget("", "", ""));
}

}  // namespace
}  // namespace namespaces
