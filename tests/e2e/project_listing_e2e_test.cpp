// `namespaces get` for an orbal context, against a fake Kubernetes API server.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_fixture.hpp"

namespace e2e {
namespace {

using support::FakeCluster;

// The cluster is declared before the home because members are initialized in declaration order and
// Home's constructor asks the cluster for its kubeconfig. The config naming the active orbal
// context is written last, so a test can still replace it with WriteConfig before its first run.
struct ProjectFixture {
  explicit ProjectFixture(const std::string& address, std::vector<support::FakeSvns> svns)
      : cluster(address, 443, {.svns = std::move(svns)}), home(cluster) {
    home.UseProjects();
  }
  FakeCluster cluster;
  Home home;
};

TEST(ProjectGet, PrintsCreatedResourcesInEveryForm) {
  // The Pending entry sits between the two Created ones and must be missing from every output form
  // below, which leaves dev and test in that order.
  ProjectFixture f("127.0.0.211", {{"dev", "proj-a", "Created"},
                                   {"pending", "proj-a", "Pending"},
                                   {"test", "proj-b", "Created"}});
  auto list = f.home.Run({"get"});
  ASSERT_EQ(list.exitCode, 0) << list.err << list.out;
  EXPECT_EQ(list.out, "You have access to the following namespaces:\n\tdev\n\ttest\n");

  auto table = f.home.Run({"get", "-o", "table"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  // Each name under its own header.
  EXPECT_EQ(table.out,
            "  NAMESPACE  PROJECT  \n"
            "  dev        proj-a   \n"
            "  test       proj-b   \n");

  auto json = f.home.Run({"get", "-o", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // Parsing both sides ignores whitespace, while ordered_json keeps the order of keys, so
  // "namespace" has to come before "project" in each object.
  EXPECT_EQ(nlohmann::ordered_json::parse(json.out),
            nlohmann::ordered_json::parse(R"([{"namespace":"dev","project":"proj-a"},
                                              {"namespace":"test","project":"proj-b"}])"));

  auto yaml = f.home.Run({"get", "-o", "yaml"});
  ASSERT_EQ(yaml.exitCode, 0) << yaml.err;
  EXPECT_NE(yaml.out.find("- namespace: dev\n  project: proj-a\n"), std::string::npos) << yaml.out;

  // A project context writes no kubeconfig: the kubeconfig flags change nothing.
  const std::string kubeconfig = support::ReadAll(f.home.Kubeconfig());
  // Compared with the plain yaml run above: stdout must be identical, and the empty stderr shows
  // that --dry-run printed no summary line here.
  auto flagged = f.home.Run({"get", "-o", "yaml", "--reconcile", "--dry-run"});
  EXPECT_EQ(flagged.exitCode, 0);
  EXPECT_EQ(flagged.out, yaml.out);
  EXPECT_EQ(flagged.err, "");
  EXPECT_EQ(support::ReadAll(f.home.Kubeconfig()), kubeconfig);

  // Every request lists all namespaces of the group with the selector and page size.
  for (const auto& request : f.cluster.Server().Requests()) {
    // The request log spans all five runs of this test, so these checks hold for each output form
    // and for the run with the kubeconfig flags.
    EXPECT_EQ(request.path, "/apis/orbal.zarn.example/v1alpha2/supervisornamespaces");
    EXPECT_EQ(request.QueryParam("fieldSelector"), "status.phase=Created");
    EXPECT_EQ(request.QueryParam("limit"), "500");
  }
}

TEST(ProjectGet, FollowsContinueTokensAcrossThreePages) {
  // With a limit of 500, 1200 entries take three pages of 500, 500 and 200, so the second and
  // third requests continue at offsets 500 and 1000.
  ProjectFixture f("127.0.0.212", support::NumberedSvns(1200));
  auto got = f.home.Run({"get"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  auto requests = f.cluster.Server().Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].QueryParam("continue"), "");
  EXPECT_EQ(requests[1].QueryParam("continue"), "offset-500");
  EXPECT_EQ(requests[2].QueryParam("continue"), "offset-1000");
  auto lines = Lines(got.out);
  // One header line plus 1200 names. This must be an ASSERT, since the loop below indexes up to
  // lines[1200].
  ASSERT_EQ(lines.size(), 1201u);
  for (int i = 0; i < 1200; ++i) {
    char want[32];
    std::snprintf(want, sizeof want, "\tsvns-%06d", i);
    ASSERT_EQ(lines[i + 1], want);
  }
}

TEST(ProjectGet, AnEmptyPageWithATokenEndsTheListing) {
  ProjectFixture f("127.0.0.213", support::NumberedSvns(1200));
  // The first page is served normally and the one at offset 500 comes back empty. The client must
  // stop there with success, giving two requests and 500 entries instead of three and 1200.
  f.cluster.Update([](support::FakeClusterConfig& c) { c.emptyPageAt = 500; });
  auto got = f.home.Run({"get", "-o", "json"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(f.cluster.Server().RequestCount(), 2u);
  EXPECT_EQ(nlohmann::json::parse(got.out).size(), 500u);
}

TEST(ProjectGet, FailuresEndWithTheServersMessageAndNoOutput) {
  struct Case {
    const char* name;
    support::ServerResponse reply;
    std::string want;
  };
  // Three ways to fail: a Status object whose message is passed on, a plain-text body that gets
  // wrapped in a generic server error, and JSON whose numeric name fails to decode, reported with
  // the path of the field.
  const Case cases[] = {
      {"403 status",
       support::JsonResponse(
           support::StatusBody(403, "Forbidden",
                               "supervisornamespaces is forbidden: User \"alice\""),
           403),
       "supervisornamespaces is forbidden: User \"alice\""},
      {"500 text",
       support::ServerResponse{
           .status = 500, .headers = {{"Content-Type", "text/plain"}}, .body = "boom"},
       "an error on the server (\"boom\") has prevented the request from succeeding"},
      {"bad page", support::JsonResponse(R"({"items":[{"metadata":{"name":7}}]})"),
       "items[0].metadata.name: cannot decode number as string"},
  };
  ProjectFixture f("127.0.0.214", support::NumberedSvns(3));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reply is swapped on the running cluster, so one fixture and one home serve every case.
    f.cluster.Update([&](support::FakeClusterConfig& config) { config.listFailure = c.reply; });
    auto got = f.home.Run({"get", "-o", "table"});
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find(c.want), std::string::npos) << got.err;
  }
  // The canned failure is cleared so that the token alone decides the next answer. The kubeconfig
  // was written when the fixture was built and still carries the old token, which the cluster now
  // refuses.
  f.cluster.Update([](support::FakeClusterConfig& config) {
    config.listFailure.reset();
    config.token = "another-token";
  });
  auto unauthorized = f.home.Run({"get"});
  EXPECT_EQ(unauthorized.exitCode, 1);
  EXPECT_EQ(unauthorized.out, "");
  EXPECT_NE(unauthorized.err.find("Unauthorized"), std::string::npos) << unauthorized.err;
}

TEST(ProjectGet, AMissingParentContextIsReported) {
  ProjectFixture f("127.0.0.215", {});
  // This replaces the config from the fixture: "gone" names no entry in the contexts list, so the
  // parent lookup fails.
  f.home.WriteConfig(
      "contexts:\n- name: proj\n  contextType: orbal\n  additionalMetadata:\n"
      "    parentContextName: gone\ncurrentContext:\n  orbal: proj\n");
  auto got = f.home.Run({"get"});
  EXPECT_EQ(got.exitCode, 1);
  EXPECT_NE(got.err.find("Unable to find the related ORBAL Context: "), std::string::npos)
      << got.err;
  // The error comes from the config alone, before the API server is contacted.
  EXPECT_EQ(f.cluster.Server().RequestCount(), 0u);
}

}  // namespace
}  // namespace e2e
