// Building the REST configuration from kubeconfig files.
#include "kube/rest/rest_config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rest_fixture.hpp"

namespace {

using resttest::Tls;
using resttest::Workspace;
using testing::HasSubstr;

TEST(RestConfig, ReadsClusterAndUserOfTheCurrentContext) {
  Workspace ws;
  auto config = kube::RestConfigFromKubeconfig(ws.Kubeconfig(
      "    server: https://h:8443/k8s/clusters/c1/?x=1#frag\n    certificate-authority: ca.crt\n"
      "    tls-server-name: api\n    proxy-url: socks5://127.0.0.1:1080\n"
      "    disable-compression: true\n",
      "    client-certificate: client.crt\n    client-key: client.key\n    token: t\n"));
  ASSERT_TRUE(config) << config.error().Message();
  // The trailing slash, the query and the fragment are dropped from the server URL, while the path
  // stays: requests are built under /k8s/clusters/c1.
  EXPECT_EQ(config->host, "https://h:8443/k8s/clusters/c1");
  // The kubeconfig names a bare "ca.crt", which is found beside the kubeconfig in the workspace
  // directory and not in the directory the test runs in. The config holds the PEM text, not the
  // path.
  EXPECT_EQ(config->tls.caPem, Tls().ca.certPem);
  EXPECT_EQ(config->tls.certPem, Tls().client.certPem);
  EXPECT_EQ(config->tls.keyPem, Tls().client.keyPem);
  EXPECT_EQ(config->tls.serverName, "api");
  EXPECT_EQ(config->proxyUrl, "socks5://127.0.0.1:1080");
  EXPECT_TRUE(config->disableCompression);
  EXPECT_EQ(config->bearerToken, "t");
  EXPECT_EQ(config->clusterName, "c1");
  EXPECT_EQ(config->authInfoName, "u1");

  // "-data" beats its file twin.
  auto data = kube::RestConfigFromKubeconfig(ws.Kubeconfig(
      Workspace::Cluster("https://h") +
          "    certificate-authority-data: " + resttest::Base64(resttest::OtherCa().certPem) + "\n",
      ""));
  ASSERT_TRUE(data) << data.error().Message();
  // Workspace::Cluster already names ca.crt, so both forms are present. The inline one is a
  // different CA, which makes it visible which of them was taken.
  EXPECT_EQ(data->tls.caPem, resttest::OtherCa().certPem);
}

// The two contexts share neither cluster nor user, so a mix-up of either shows in the host or the
// token. The file's current-context stays "a" throughout; only the second argument selects "b".
TEST(RestConfig, ContextOverrideSelectsAnotherContext) {
  Workspace ws;
  auto path =
      ws.Dir().Write("multi",
                     "apiVersion: v1\nkind: Config\ncurrent-context: a\n"
                     "clusters:\n- name: ca\n  cluster:\n    server: https://a:1\n"
                     "- name: cb\n  cluster:\n    server: https://b:2\n"
                     "contexts:\n- name: a\n  context: {cluster: ca, user: ua}\n"
                     "- name: b\n  context: {cluster: cb, user: ub}\n"
                     "users:\n- name: ua\n  user: {token: ta}\n- name: ub\n  user: {token: tb}\n");
  auto current = kube::RestConfigFromKubeconfig(path);
  ASSERT_TRUE(current) << current.error().Message();
  EXPECT_EQ(current->host, "https://a:1");
  auto other = kube::RestConfigFromKubeconfig(path, "b");
  ASSERT_TRUE(other) << other.error().Message();
  EXPECT_EQ(other->host, "https://b:2");
  EXPECT_EQ(other->bearerToken, "tb");
  // An unknown name is an error and does not fall back to the current context.
  auto missing = kube::RestConfigFromKubeconfig(path, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "context \"nope\" does not exist");
}

// Both servers are the same bare host and port. The second stanza comes from Workspace::Cluster,
// which adds a certificate-authority, and that alone turns the default scheme from http to https.
TEST(RestConfig, ServerWithoutSchemeIsHttpUnlessTlsIsConfigured) {
  Workspace ws;
  auto plain = kube::RestConfigFromKubeconfig(ws.Kubeconfig("    server: 10.0.0.1:6443\n", ""));
  ASSERT_TRUE(plain) << plain.error().Message();
  EXPECT_EQ(plain->host, "http://10.0.0.1:6443");
  auto tls = kube::RestConfigFromKubeconfig(ws.Kubeconfig(Workspace::Cluster("10.0.0.1:6443"), ""));
  ASSERT_TRUE(tls) << tls.error().Message();
  EXPECT_EQ(tls->host, "https://10.0.0.1:6443");
}

// A token beside the exec stanza is not a conflict: the config still builds and the plugin is left
// out. An auth-provider beside exec is rejected instead, as the invalid configurations below show.
TEST(RestConfig, ExecIsUsedOnlyWithoutOtherCredentials) {
  Workspace ws;
  const std::string exec =
      "    exec:\n      command: plugin\n      apiVersion: client.authentication.k8s.io/v1beta1\n";
  auto alone = kube::RestConfigFromKubeconfig(ws.Kubeconfig(Workspace::Cluster("https://h"), exec));
  ASSERT_TRUE(alone) << alone.error().Message();
  // ASSERT, because the next line dereferences exec.
  ASSERT_TRUE(alone->exec);
  EXPECT_EQ(alone->exec->exec.command, "plugin");
  auto withToken = kube::RestConfigFromKubeconfig(
      ws.Kubeconfig(Workspace::Cluster("https://h"), exec + "    token: t\n"));
  ASSERT_TRUE(withToken) << withToken.error().Message();
  EXPECT_FALSE(withToken->exec);
}

// Messages are compared whole, so wording, order and punctuation all count. A single problem
// follows "invalid configuration: " directly, while several are put in brackets and joined with ",
// ": the last case has a key without a certificate and a uid without a user to impersonate, and
// reports both in that order.
TEST(RestConfig, InvalidConfigurationsInClientGoWords) {
  Workspace ws;
  // Needed for the expected text, since a relative file name is reported with the workspace
  // directory in front of it.
  std::string dir = ws.Dir().Path().string();
  struct Case {
    std::string cluster, user, want;
  };
  const Case cases[] = {
      {"    server: https://h\n    certificate-authority: missing.crt\n", "",
       "invalid configuration: unable to read certificate-authority " + dir +
           "/missing.crt for c1 due to open " + dir + "/missing.crt: no such file or directory"},
      {"    server: https://h\n", "    client-certificate: client.crt\n",
       "invalid configuration: client-key-data or client-key must be specified for u1 to use the "
       "clientCert authentication method."},
      {"    server: https://h\n", "    token: t\n    username: a\n    password: b\n",
       "invalid configuration: more than one authentication method found for u1; found [token "
       "basicAuth], only one is allowed"},
      {"    server: https://h\n", "    as-groups: [g]\n",
       "invalid configuration: requesting uid, groups or user-extra for u1 without impersonating "
       "a user"},
      {"    server: https://h\n",
       "    auth-provider:\n      name: oidc\n    exec:\n      command: p\n"
       "      apiVersion: client.authentication.k8s.io/v1beta1\n",
       "invalid configuration: authProvider cannot be provided in combination with an exec plugin "
       "for u1"},
      {"    server: https://h\n    proxy-url: ftp://p\n", "",
       "invalid configuration: invalid 'proxy-url' \"ftp://p\" for cluster \"c1\": unsupported "
       "scheme \"ftp\", must be http, https, or socks5"},
      {"    server: https://h\n", "    client-key: client.key\n    as-uid: \"1\"\n",
       "invalid configuration: [client-cert-data or client-cert must be specified for u1 to use "
       "the clientCert authentication method., requesting uid, groups or user-extra for u1 "
       "without impersonating a user]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto config = kube::RestConfigFromKubeconfig(ws.Kubeconfig(c.cluster, c.user));
    // ASSERT ends the whole test at the first configuration that is accepted, as there would be no
    // error to read on the next line.
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().Message(), c.want);
  }
}

// ClientFor throws when the configuration or the client cannot be built, so reaching Get shows
// that a bad token file is no error until a request needs the token.
TEST(RestConfig, TokenFileProblemsShowAtRequestTimeWithoutTheToken) {
  Workspace ws;
  support::HttpsServer server(resttest::ServerOptions(), [](const support::ServerRequest&) {
    return support::ServerResponse{};
  });
  // A space and a newline: a file with nothing but whitespace counts as empty, although its size
  // is not zero.
  ws.Dir().Write("empty-token", " \n");
  std::string dir = ws.Dir().Path().string();
  struct Case {
    std::string file, want;
  };
  const Case cases[] = {
      {"absent-token", "open " + dir + "/absent-token: no such file or directory"},
      {"empty-token", "read empty token from file \"" + dir + "/empty-token\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto client = resttest::ClientFor(
        ws.Kubeconfig(Workspace::Cluster(server.Url()), "    tokenFile: " + c.file + "\n"));
    auto reply = client->Get(server.Url() + "/");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().Message(), c.want);
  }
  // Checked after both cases: the failure comes before anything is sent, so the server never gets
  // a request lacking its credential.
  EXPECT_EQ(server.RequestCount(), 0u);
}

// MatchesRegex must match the entire string, so extra text at either end fails.
// "kube_rest_test/v1.2 (linux/amd64) kubernetes/abc123" would pass; a version such as "v1.2-rc1"
// would not, because only digits and dots may follow the "v".
TEST(RestConfig, UserAgentNamesProgramVersionAndPlatform) {
  EXPECT_THAT(
      kube::DefaultUserAgent(),
      testing::MatchesRegex("kube_rest_test/v[0-9.]+ \\(linux/[a-z0-9_]+\\) kubernetes/[0-9a-z]+"));
}

}  // namespace
