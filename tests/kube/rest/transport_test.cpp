// Servers that misbehave, transport failures and large replies.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kube/rest/dynamic_client.hpp"
#include "rest_fixture.hpp"
#include "support/text_diff.hpp"

namespace {

using resttest::Tls;
using resttest::Workspace;
using support::HttpsServer;
using support::Misbehave;
using support::ServerRequest;
using support::ServerResponse;
using testing::HasSubstr;
using testing::StartsWith;

// A client for `url` whose stall bound is `stallTimeout` (one second unless given).
std::unique_ptr<kube::HttpClient> quickClient(
    const Workspace& ws, const std::string& url,
    std::chrono::seconds stallTimeout = std::chrono::seconds(1)) {
  auto config = kube::RestConfigFromKubeconfig(
      ws.Kubeconfig(Workspace::Cluster(url), "    token: secret-token\n"));
  if (!config) throw std::runtime_error(config.error().Message());
  config->stallTimeout = stallTimeout;
  config->connectTimeout = std::chrono::seconds(5);
  auto client = kube::HttpClient::New(*config);
  if (!client) throw std::runtime_error(client.error().Message());
  return std::move(*client);
}

TEST(Transport, BrokenServersGiveErrorsNamingTheServer) {
  Workspace ws;
  struct Case {
    Misbehave misbehave;
    std::string want;
  };
  const Case cases[] = {
      {Misbehave::kStall, "no data received for 1s (the server stalled)"},
      {Misbehave::kStallMidBody, "no data received for 1s (the server stalled)"},
      {Misbehave::kTruncate, "unexpected EOF"},
      {Misbehave::kReset, "connection reset by peer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.misbehave));
    HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
      return ServerResponse{.body = std::string(200000, 'x'), .misbehave = c.misbehave};
    });
    auto reply = quickClient(ws, server.Url())->Get(server.Url() + "/");
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error().Message(), HasSubstr(server.HostPort()));
    EXPECT_THAT(reply.error().Message(), HasSubstr(c.want));
    EXPECT_THAT(reply.error().Message(), Not(HasSubstr("secret-token")));
  }
}

// The stall clock restarts with every byte. A server that answers late, sends its headers and
// half its body and then falls silent is dropped one stall timeout after its last byte, not at
// the end of a fixed window that its earlier bytes had renewed (which took up to twice as long).
TEST(Transport, ServerSilentHalfWayIsDroppedOneTimeoutAfterItsLastByte) {
  using std::chrono::steady_clock;
  const auto pause = std::chrono::milliseconds(1500);
  const auto timeout = std::chrono::seconds(5);
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
    std::this_thread::sleep_for(pause);
    return ServerResponse{.body = std::string(20000, 'x'), .misbehave = Misbehave::kStallMidBody};
  });
  auto client = quickClient(ws, server.Url(), timeout);
  const auto start = steady_clock::now();
  auto reply = client->Get(server.Url() + "/");
  const auto elapsed = steady_clock::now() - start;
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().Message(), "error reading the reply of the server " + server.HostPort() +
                                         ": no data received for 5s (the server stalled)");
  EXPECT_GE(elapsed, pause + timeout);
  EXPECT_LT(elapsed, pause + timeout + std::chrono::seconds(2));
}

// The stall clock restarts with every byte received, header bytes included: a reply that
// trickles in for longer than the stall limit, but never pauses that long, arrives whole. The
// headers come one pause after the request and the first body bytes one pause after them, two
// pauses together being longer than the limit.
TEST(Transport, AReplyTricklingInLongerThanTheStallLimitArrivesWhole) {
  using std::chrono::steady_clock;
  const auto gap = std::chrono::milliseconds(1300);
  const auto limit = std::chrono::seconds(2);
  const std::string body = "a reply that takes its time, " + std::string(3000, 'x');
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
    return ServerResponse{.body = body, .trickle = {.pieces = 2, .gap = gap}};
  });
  const auto start = steady_clock::now();
  auto reply = quickClient(ws, server.Url(), limit)->Get(server.Url() + "/");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_GE(steady_clock::now() - start, 3 * gap);  // longer than the limit, as meant
  EXPECT_EQ(reply->statusCode, 200);
  EXPECT_EQ(reply->body, body);
}

// Which failures a GET may be sent again after: those where the server closed or reset the
// connection before any of its reply came. Once the headers are in, the request is not
// repeated, whether the body goes to the caller's sink or is held.
TEST(Transport, OnlyFailuresBeforeAnyReplyAreRetryable) {
  Workspace ws;
  struct Case {
    Misbehave misbehave;
    bool replyBegan;   // the message names a read of the reply, not the connection
    std::string tail;  // the message's end ("" when curl's own words)
    bool retryable;
  };
  const Case cases[] = {
      {Misbehave::kClose, false, "EOF (the server closed the connection without a reply)", true},
      {Misbehave::kReset, false, "read: connection reset by peer", true},
      {Misbehave::kResetMidBody, true, "read: connection reset by peer", false},
      {Misbehave::kTruncate, true, "", false},
      {Misbehave::kGarbleMidBody, true, "", false},
  };
  std::string sunk;
  const kube::BodySink sink = [&](std::string_view chunk) {
    sunk.append(chunk);
    return base::Error();
  };
  for (const auto& c : cases) {
    for (const kube::BodySink* to : {static_cast<const kube::BodySink*>(nullptr), &sink}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.misbehave)) + (to ? " sunk" : " held"));
      HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
        return ServerResponse{.body = std::string(200000, 'x'), .misbehave = c.misbehave};
      });
      auto reply = quickClient(ws, server.Url())->Do("GET", server.Url() + "/", {}, to);
      ASSERT_FALSE(reply);
      const std::string prefix = (c.replyBegan ? "error reading the reply of the server "
                                               : "Unable to connect to the server ") +
                                 server.HostPort() + ": ";
      EXPECT_THAT(reply.error().Message(), StartsWith(prefix + c.tail));
      EXPECT_EQ(reply.error().Retryable(), c.retryable);
      EXPECT_EQ(server.RequestCount(), 1u);
    }
  }
}

// A receive error that is no reset (the server's bytes are not TLS) keeps curl's own words,
// after the read prefix since the headers had arrived.
TEST(Transport, GarbledReplyIsAReadErrorInCurlsWordsNotAReset) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), [](const ServerRequest&) {
    return ServerResponse{.body = std::string(2000, 'x'), .misbehave = Misbehave::kGarbleMidBody};
  });
  auto reply = quickClient(ws, server.Url())->Get(server.Url() + "/");
  ASSERT_FALSE(reply);
  const std::string prefix = "error reading the reply of the server " + server.HostPort() + ": ";
  EXPECT_THAT(reply.error().Message(), StartsWith(prefix));
  EXPECT_GT(reply.error().Message().size(), prefix.size());
  EXPECT_THAT(reply.error().Message(), Not(HasSubstr("reset")));
  EXPECT_FALSE(reply.error().Retryable());
}

// A server that takes the TCP connection but never answers the TLS hello: the connect timeout
// names the handshake, not the dial and not a stall.
TEST(Transport, SilentTlsHandshakeTimesOutAsAHandshakeTimeout) {
  struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~Listener() { ::close(fd); }
  } listener;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(::listen(listener.fd, 4), 0);  // the kernel accepts the connection; nobody answers
  ASSERT_EQ(::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  kube::RestConfig config{.host = "https://" + server};
  config.tls.caPem = Tls().ca.certPem;
  config.connectTimeout = std::chrono::seconds(1);
  auto client = kube::HttpClient::New(config);
  ASSERT_TRUE(client) << client.error().Message();
  auto reply = (*client)->Get("https://" + server + "/");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().Message(),
            "Unable to connect to the server " + server + ": net/http: TLS handshake timeout");
}

TEST(Transport, SendsTheMethodAsked) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return ServerResponse{.body = r.method}; });
  auto client = quickClient(ws, server.Url());
  for (const std::string method : {"GET", "DELETE"}) {
    auto reply = client->Do(method, server.Url() + "/");
    ASSERT_TRUE(reply) << reply.error().Message();
    EXPECT_EQ(reply->body, method);
  }
}

TEST(Transport, ResetBeforeTheReplyIsRetriedForListsOnly) {
  Workspace ws;
  int served = 0;
  HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
    if (served++ == 0) return ServerResponse{.misbehave = Misbehave::kReset};
    return ServerResponse{.body = R"({"items":[]})"};
  });
  auto config = kube::RestConfigFromKubeconfig(
      ws.Kubeconfig(Workspace::Cluster(server.Url()), "    token: t\n"));
  ASSERT_TRUE(config);
  std::vector<std::chrono::milliseconds> waits;
  auto client = kube::DynamicClient::New(
      *config, {.sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); }});
  ASSERT_TRUE(client);
  auto list = (*client)->ListRaw({"g", "v1", "r"}, "", {});
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)}));
}

TEST(Transport, RefusedAndUnresolvableServers) {
  Workspace ws;
  std::string url;
  {
    HttpsServer gone(resttest::ServerOptions(),
                     [](const ServerRequest&) { return ServerResponse{}; });
    url = gone.Url();
  }
  auto reply = quickClient(ws, url)->Get(url + "/");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().Message(), "The connection to the server " + url.substr(8) +
                                         " was refused - did you specify the right host or port?");

  auto unresolved = quickClient(ws, "https://no-such-host.invalid:6443")
                        ->Get("https://no-such-host.invalid:6443/");
  ASSERT_FALSE(unresolved);
  EXPECT_THAT(unresolved.error().Message(), HasSubstr("no-such-host.invalid"));
}

TEST(Transport, LargeReplyArrivesWhole) {
  Workspace ws;
  std::string big(17 * 1024 * 1024, 'a');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
    return ServerResponse{.headers = {{"Content-Type", "application/json"}}, .body = big};
  });
  auto reply = quickClient(ws, server.Url())->Get(server.Url() + "/xkb/workloads");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_TRUE(support::SameText(reply->body, big));

  // Streamed: the announced size comes first, then the chunks in order.
  std::string streamed;
  std::uint64_t announced = 0;
  bool announcedFirst = false;
  const kube::BodySink sink = [&](std::string_view chunk) {
    streamed.append(chunk);
    return base::Error();
  };
  const kube::SizeSink size = [&](std::uint64_t bytes) {
    announced = bytes;
    announcedFirst = streamed.empty();
  };
  auto sunk = quickClient(ws, server.Url())->Do("GET", server.Url() + "/", {}, &sink, &size);
  ASSERT_TRUE(sunk) << sunk.error().Message();
  EXPECT_TRUE(sunk->body.empty());
  EXPECT_EQ(announced, big.size());
  EXPECT_TRUE(announcedFirst);
  EXPECT_TRUE(support::SameText(streamed, big));
}

TEST(Transport, DefaultHttpsPortOnASecondLoopbackAddress) {
  Workspace ws;
  auto cert =
      support::IssueCertificate(Tls().ca, {.commonName = "s", .ipAddresses = {"127.0.0.42"}});
  support::HttpsServerOptions options{
      .address = "127.0.0.42", .port = 443, .certPem = cert.certPem, .keyPem = cert.keyPem};
  std::unique_ptr<HttpsServer> server;
  try {
    server = std::make_unique<HttpsServer>(
        options, [](const ServerRequest& r) { return ServerResponse{.body = r.Header("Host")}; });
  } catch (const std::exception& e) {
    GTEST_SKIP() << "port 443 not available: " << e.what();
  }
  EXPECT_EQ(server->Port(), 443);
  auto reply = quickClient(ws, "https://127.0.0.42")->Get("https://127.0.0.42/xkb/workloads");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->statusCode, 200);
  EXPECT_EQ(server->Requests().back().path, "/xkb/workloads");
}

TEST(Transport, BadTlsMaterialFailsWhenTheClientIsBuilt) {
  struct Case {
    kube::TlsClientConfig tls;
    std::string want;
  };
  const Case cases[] = {
      {{.caPem = "not pem"},
       "unable to load root certificates: unable to parse bytes as PEM block"},
      {{.certPem = "junk", .keyPem = Tls().client.keyPem},
       "tls: failed to find any PEM data in certificate input"},
      {{.certPem = Tls().client.certPem, .keyPem = "junk"},
       "tls: failed to find any PEM data in key input"},
      {{.certPem = Tls().client.certPem, .keyPem = Tls().server.keyPem},
       "tls: private key does not match public key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto client = kube::HttpClient::New({.host = "https://127.0.0.1:1", .tls = c.tls});
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().Message(), c.want);
    auto lister = kube::DynamicClient::New({.host = "https://127.0.0.1:1", .tls = c.tls});
    ASSERT_FALSE(lister);
    EXPECT_EQ(lister.error().Message(), c.want);
  }
}

}  // namespace
