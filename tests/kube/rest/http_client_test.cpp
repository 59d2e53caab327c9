// The authenticated HTTPS client against real TLS servers on loopback addresses.
#include "kube/rest/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rest_fixture.hpp"

namespace {

using resttest::ClientFor;
using resttest::Tls;
using resttest::Workspace;
using support::HttpsServer;
using support::ServerRequest;
using support::ServerResponse;
using testing::HasSubstr;
using testing::StartsWith;

// Accepts the credentials of the test kubeconfigs and answers 401 to anything else.
ServerResponse checkingHandler(const ServerRequest& r) {
  // A request without the header reads as an empty string, which matches none of the accepted
  // values, so a client that sends no Authorization gets through only if its certificate's common
  // name is alice.
  std::string auth = r.Header("Authorization");
  bool ok = auth == "Bearer secret-token" || auth == "Bearer file-token" ||
            auth == "Basic YWxpY2U6cGFzcyB3b3Jk" /* alice:pass word */ ||
            r.clientCommonName == "alice";
  // The refusal is an ordinary HTTP response with a JSON body, so the client under test sees it as
  // a reply with a status code and not as an error.
  if (!ok)
    return {.status = 401,
            .body = R"({"kind":"Status","status":"Failure","message":"Unauthorized","code":401})"};
  // Echoing the path lets a test prove which path arrived: a request for /xkb/workloads must come
  // back as "hello /xkb/workloads". The status is left at its default, which the tests expect to
  // be 200.
  return {.body = "hello " + r.path};
}

// Checks each credential from both ends: the reply shows that the handler accepted it, and the
// recorded request shows that it travelled in the expected form, as a header or as a client
// certificate, and not in the other one.
TEST(HttpClientAuth, EachCredentialKindIsSentAndAccepted) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), checkingHandler);
  // The padding matters: the expected header is exactly "Bearer file-token", so the client has to
  // trim the spaces and the newline from the file's content.
  ws.Dir().Write("token", "  file-token\n");
  struct Case {
    // An empty wantAuthorization means the header must not carry a value, and an empty
    // wantCommonName means the server must have seen no client certificate name.
    std::string name, user, wantAuthorization, wantCommonName;
  };
  // In the tokenFile case the inline token is one the handler rejects, so a 200 is possible only
  // if the file wins. The two certificate cases carry no token, so they pass only through the
  // common name.
  const Case cases[] = {
      {"token", "    token: secret-token\n", "Bearer secret-token", ""},
      {"tokenFile beats token", "    token: wrong\n    tokenFile: token\n", "Bearer file-token",
       ""},
      {"basic", "    username: alice\n    password: pass word\n", "Basic YWxpY2U6cGFzcyB3b3Jk", ""},
      {"cert files", "    client-certificate: client.crt\n    client-key: client.key\n", "",
       "alice"},
      {"cert data",
       "    client-certificate-data: " + resttest::Base64(Tls().client.certPem) +
           "\n    client-key-data: " + resttest::Base64(Tls().client.keyPem) + "\n",
       "", "alice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = ClientFor(ws.Kubeconfig(Workspace::Cluster(server.Url()), c.user));
    auto reply = client->Get(server.Url() + "/xkb/workloads");
    // An ASSERT leaves the whole test function, so a failed request also skips the remaining
    // cases. It has to come before the reply is dereferenced.
    ASSERT_TRUE(reply) << reply.error().Message();
    EXPECT_EQ(reply->statusCode, 200);
    EXPECT_EQ(reply->status, "200 OK");
    EXPECT_EQ(reply->body, "hello /xkb/workloads");
    // One request is made per pass, so the last one recorded belongs to this case.
    ServerRequest seen = server.Requests().back();
    EXPECT_EQ(seen.Header("Authorization"), c.wantAuthorization);
    EXPECT_EQ(seen.clientCommonName, c.wantCommonName);
    EXPECT_EQ(seen.Header("Accept"), "application/json");
    // Only the start and the platform part are matched, so the text between them can change
    // without breaking the test.
    EXPECT_THAT(seen.Header("User-Agent"), StartsWith("kube_rest_test/v"));
    EXPECT_THAT(seen.Header("User-Agent"), HasSubstr(" (linux/"));
  }
}

// What every request carries, as the server reads it: compression asked for unless the
// cluster disables it, the User-Agent, and the credential, each once.
TEST(HttpClientHeaders, AcceptEncodingUserAgentAndAuthorizationAsSent) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), checkingHandler);
  struct Case {
    std::string name, cluster;
    // Holds the full list of values expected for the header; an empty list means that the header
    // must not be sent at all.
    std::vector<std::string> wantEncoding;
  };
  const Case cases[] = {
      {"default", Workspace::Cluster(server.Url()), {"gzip"}},
      {"disable-compression",
       Workspace::Cluster(server.Url()) + "    disable-compression: true\n",
       {}},
      {"disable-compression false",
       Workspace::Cluster(server.Url()) + "    disable-compression: false\n",
       {"gzip"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = ClientFor(ws.Kubeconfig(c.cluster, "    token: secret-token\n"));
    auto reply = client->Get(server.Url() + "/xkb/workloads");
    ASSERT_TRUE(reply) << reply.error().Message();
    EXPECT_EQ(reply->statusCode, 200);
    const ServerRequest seen = server.Requests().back();
    EXPECT_EQ(seen.Headers("Accept-Encoding"), c.wantEncoding);
    // Comparing the list of values, not a single one, catches duplicates: a User-Agent sent twice
    // would give two elements and fail.
    EXPECT_EQ(seen.Headers("User-Agent"), std::vector<std::string>{kube::DefaultUserAgent()});
    EXPECT_EQ(seen.Headers("Authorization"), std::vector<std::string>{"Bearer secret-token"});
  }
}

// The credential goes to the server asked and nowhere else: a redirect to another server is
// handed back as it is, not followed.
TEST(HttpClientHeaders, RedirectsAreNotFollowedWithTheCredential) {
  Workspace ws;
  HttpsServer elsewhere(resttest::ServerOptions("127.0.0.2"), checkingHandler);
  HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
    return ServerResponse{.status = 302, .headers = {{"Location", elsewhere.Url() + "/stolen"}}};
  });
  auto client =
      ClientFor(ws.Kubeconfig(Workspace::Cluster(server.Url()), "    token: secret-token\n"));
  auto reply = client->Get(server.Url() + "/xkb/workloads");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->statusCode, 302);
  EXPECT_EQ(kube::FindHeader(reply->headers, "Location"), elsewhere.Url() + "/stolen");
  EXPECT_EQ(server.RequestCount(), 1u);
  // This is the check that the token stayed put: not even a connection that led to a request may
  // reach the second server.
  EXPECT_EQ(elsewhere.RequestCount(), 0u);
}

TEST(HttpClientAuth, NoCredentialsGetsTheServersStatusText) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), checkingHandler);
  auto client = ClientFor(ws.Kubeconfig(Workspace::Cluster(server.Url()), ""));
  auto reply = client->Get(server.Url() + "/xkb/workloads");
  ASSERT_TRUE(reply) << reply.error().Message();
  // A 401 is still a successful round trip, so Get returns a reply. Errors are for requests that
  // got no response, such as the TLS failures tested below.
  EXPECT_EQ(reply->statusCode, 401);
  EXPECT_EQ(reply->status, "401 Unauthorized");
  EXPECT_EQ(server.Requests().back().Header("Authorization"), "");
}

TEST(HttpClientAuth, ImpersonationHeaders) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), checkingHandler);
  // The extra key becomes part of a header name, where a space and a slash are not allowed, so it
  // is percent-encoded: "my key/x" turns into my%20key%2Fx.
  auto client = ClientFor(ws.Kubeconfig(
      Workspace::Cluster(server.Url()),
      "    token: secret-token\n    as: bob\n    as-uid: \"42\"\n    as-groups: [g1, g2]\n"
      "    as-user-extra:\n      my key/x: [v1, v2]\n"));
  ASSERT_TRUE(client->Get(server.Url() + "/"));
  ServerRequest seen = server.Requests().back();
  EXPECT_EQ(seen.Header("Impersonate-User"), "bob");
  EXPECT_EQ(seen.Header("Impersonate-Uid"), "42");
  // A list is sent as one header per element, in the order of the kubeconfig, and not joined with
  // commas.
  EXPECT_EQ(seen.Headers("Impersonate-Group"), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(seen.Headers("Impersonate-Extra-my%20key%2Fx"), (std::vector<std::string>{"v1", "v2"}));
}

TEST(HttpClientTls, VerificationFailuresReadLikeKubectl) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), checkingHandler);
  support::HttpsServer wrongIp(resttest::ServerOptions("127.0.0.5"), checkingHandler);
  // A certificate for clients only, presented by a server: a failure with no words of our own.
  const auto clientOnly = support::IssueCertificate(
      Tls().ca, {.commonName = "s", .ipAddresses = {"127.0.0.6"}, .client = true});
  // This certificate comes from the trusted CA and names the very address it is served on, so its
  // purpose is the only thing left to fail.
  support::HttpsServer wrongPurpose(
      {.address = "127.0.0.6", .certPem = clientOnly.certPem, .keyPem = clientOnly.keyPem},
      checkingHandler);
  ws.Dir().Write("other-ca.crt", resttest::OtherCa().certPem);
  struct Case {
    std::string name, cluster, url, wantError;
  };
  // The first and last cases pin the whole message, including host and port; the two in the middle
  // pin only the x509 part, which lists the names or addresses the certificate does cover.
  const Case cases[] = {
      {"unknown authority",
       "    server: " + server.Url() + "\n    certificate-authority: other-ca.crt\n", server.Url(),
       "Unable to connect to the server " + server.HostPort() +
           ": tls: failed to verify certificate: x509: certificate signed by unknown authority"},
      {"wrong name via tls-server-name",
       Workspace::Cluster(server.Url()) + "    tls-server-name: other.test\n", server.Url(),
       "x509: certificate is valid for localhost, api.good.test, not other.test"},
      {"wrong IP address", Workspace::Cluster(wrongIp.Url()), wrongIp.Url(),
       "x509: certificate is valid for 127.0.0.1, 127.0.0.2, 127.0.0.3, ::1, not 127.0.0.5"},
      {"a certificate for clients", Workspace::Cluster(wrongPurpose.Url()), wrongPurpose.Url(),
       "Unable to connect to the server " + wrongPurpose.HostPort() +
           ": tls: failed to verify certificate: x509: unsuitable certificate purpose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = ClientFor(ws.Kubeconfig(c.cluster, "    token: secret-token\n"));
    auto reply = client->Get(c.url + "/");
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error().Message(), HasSubstr(c.wantError));
    // The token is configured in each case, so this proves that it does not leak into the error
    // text.
    EXPECT_THAT(reply.error().Message(), Not(HasSubstr("secret-token")));
  }
}

TEST(HttpClientTls, InsecureSkipsVerificationButNotWithACa) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), checkingHandler);
  auto client = ClientFor(
      ws.Kubeconfig("    server: " + server.Url() + "\n    insecure-skip-tls-verify: true\n",
                    "    token: secret-token\n"));
  auto reply = client->Get(server.Url() + "/");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->statusCode, 200);
  // Nor is the name checked: this server's certificate is not valid for its address.
  HttpsServer misnamed(resttest::ServerOptions("127.0.0.5"), checkingHandler);
  // The same client is used for a second server: the URL given to Get decides where it connects,
  // not the server in the kubeconfig.
  auto misnamedReply = client->Get(misnamed.Url() + "/");
  ASSERT_TRUE(misnamedReply) << misnamedReply.error().Message();
  EXPECT_EQ(misnamedReply->statusCode, 200);

  // Built step by step because the conflict surfaces late: reading the kubeconfig succeeds, and
  // only HttpClient::New refuses the combination.
  auto config = kube::RestConfigFromKubeconfig(
      ws.Kubeconfig(Workspace::Cluster(server.Url()) + "    insecure-skip-tls-verify: true\n", ""));
  ASSERT_TRUE(config) << config.error().Message();
  auto failed = kube::HttpClient::New(*config);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(),
            "specifying a root certificates file with the insecure flag is not allowed");
}

// Three things are kept apart: the connection and the Host header follow the URL, while SNI and
// the name checked in the certificate follow tls-server-name.
TEST(HttpClientTls, ServerNameSetsSniAndVerifiedNameButNotTheAddress) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions("127.0.0.3"), checkingHandler);
  auto client = ClientFor(
      ws.Kubeconfig(Workspace::Cluster(server.Url()) + "    tls-server-name: api.good.test\n",
                    "    token: secret-token\n"));
  auto reply = client->Get(server.Url() + "/p");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->statusCode, 200);
  ServerRequest seen = server.Requests().back();
  EXPECT_EQ(seen.serverName, "api.good.test");
  EXPECT_EQ(seen.Header("Host"), server.HostPort());
}

TEST(HttpClientTls, IPv6LoopbackAndConnectionReuse) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions("::1"), checkingHandler);
  EXPECT_THAT(server.Url(), StartsWith("https://[::1]:"));
  auto client =
      ClientFor(ws.Kubeconfig(Workspace::Cluster(server.Url()), "    token: secret-token\n"));
  for (int i = 0; i < 3; ++i) {
    auto reply = client->Get(server.Url() + "/n");
    ASSERT_TRUE(reply) << reply.error().Message();
    EXPECT_EQ(reply->statusCode, 200);
  }
  // Three requests in a row over one connection: the client must keep it open and reuse it, since
  // a fresh one per request would count 3.
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

// A transport that records requests, for what needs no network.
struct RecordingTransport : kube::Transport {
  // Not owned: the vector must outlive the transport, and so the client that holds the transport.
  std::vector<kube::TransportRequest>* seen;
  explicit RecordingTransport(std::vector<kube::TransportRequest>* s) : seen(s) {}
  base::Result<kube::TransportResponse> RoundTrip(const kube::TransportRequest& r) override {
    seen->push_back(r);
    // The reason is left empty so that the client has to supply the text itself; the test below
    // expects "204 No Content".
    return kube::TransportResponse{.statusCode = 204, .reason = "", .headers = {}, .body = ""};
  }
};

TEST(HttpClientAuth, CredentialsAreSentOverHttpsOnly) {
  std::vector<kube::TransportRequest> seen;
  kube::RestConfig config{.host = "http://127.0.0.1:8080", .bearerToken = "t"};
  config.impersonate.user = "bob";
  // The factory replaces the real transport, so neither address below needs a listener. The result
  // type is spelled out because the lambda must return a pointer to the base class.
  auto client = kube::HttpClient::New(config, [&](const kube::TransportOptions&) {
    return base::Result<std::unique_ptr<kube::Transport>>(
        std::make_unique<RecordingTransport>(&seen));
  });
  ASSERT_TRUE(client);
  auto plain = (*client)->Get("http://127.0.0.1:8080/api");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, "204 No Content");
  // The configured host is http, yet this request must carry the token: the choice is made from
  // each request's URL, not once from the config.
  ASSERT_TRUE((*client)->Get("https://127.0.0.1:8443/api"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(kube::FindHeader(seen[0].headers, "Authorization"), "");
  // Only the bearer token is withheld over plain HTTP; the impersonation header is still sent.
  EXPECT_EQ(kube::FindHeader(seen[0].headers, "Impersonate-User"), "bob");
  EXPECT_EQ(kube::FindHeader(seen[1].headers, "Authorization"), "Bearer t");
}

// The refusal comes from New, before any request, so the host name never has to resolve. The
// message names both the provider and the user, which tells the reader which kubeconfig entry to
// change.
TEST(HttpClientAuth, AuthProviderIsNotSupported) {
  kube::RestConfig config{.host = "https://h", .authProvider = "oidc", .authInfoName = "u1"};
  auto client = kube::HttpClient::New(config);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Message(),
            "auth-provider \"oidc\" of user \"u1\" is not supported: use an exec credential "
            "plugin instead");
}

}  // namespace
