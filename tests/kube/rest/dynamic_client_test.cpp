// The dynamic list client against a fake API server over TLS.
#include "kube/rest/dynamic_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rest_fixture.hpp"

namespace {

using resttest::Workspace;
using support::HttpsServer;
using support::ServerRequest;
using support::ServerResponse;
using testing::HasSubstr;

// The ListRaw tests ask for this resource. Its three parts come back as literal text in the
// expected request path, and the resource and group also in the expected error messages, so a
// change here has to be carried into those strings.
const kube::GroupVersionResource kSvns{"orbal.zarn.example", "v1alpha2", "supervisornamespaces"};

// A fake API server holding `total` objects, paged by "limit" with continue tokens "page-N".
ServerResponse pagedList(const ServerRequest& r, int total) {
  // An empty "limit" is turned into "0" because std::stoi throws on an empty string; 0 then stands
  // for no paging.
  int limit = std::stoi(r.QueryParam("limit").empty() ? "0" : r.QueryParam("limit"));
  std::string token = r.QueryParam("continue");
  // Skips the five characters of "page-", so "page-500" resumes at index 500. The token has to be
  // one this function made: std::stoi throws when no digits follow the prefix.
  int start = token.empty() ? 0 : std::stoi(token.substr(5));
  // For 1200 objects and a limit of 500 the pages are [0, 500), [500, 1000) and [1000, 1200); the
  // min cuts the last one short.
  int end = limit > 0 ? std::min(total, start + limit) : total;
  nlohmann::json items = nlohmann::json::array();
  for (int i = start; i < end; ++i) {
    items.push_back(
        {{"apiVersion", "orbal.zarn.example/v1alpha2"},
         {"kind", "SupervisorNamespace"},
         {"metadata",
          {{"name", "ns-" + std::to_string(i)}, {"namespace", "project-" + std::to_string(i % 7)}}},
         {"status", {{"phase", "Created"}}}});
  }
  nlohmann::json meta = {{"resourceVersion", "123"}};
  // Just a page that stops before the end gets a token, and its absence is how a client knows it
  // is done. For 1200 objects the first page says "page-500" with 700 items remaining, and the
  // third says nothing.
  if (end < total) {
    meta["continue"] = "page-" + std::to_string(end);
    meta["remainingItemCount"] = total - end;
  }
  nlohmann::json list = {{"apiVersion", "orbal.zarn.example/v1alpha2"},
                         {"kind", "SupervisorNamespaceList"},
                         {"metadata", meta},
                         {"items", items}};
  // nlohmann::json keeps object keys sorted, so equal arguments give equal bytes.
  // RawBodyIsTheReplyAsSent depends on that when it calls this function a second time to get its
  // expected body.
  return {.headers = {{"Content-Type", "application/json"}}, .body = list.dump()};
}

// A dynamic client for `server` with the shared CA and a token, whose retry waits are recorded.
std::unique_ptr<kube::DynamicClient> clientFor(
    const Workspace& ws, const std::string& serverUrl,
    std::vector<std::chrono::milliseconds>* waits = nullptr) {
  auto config = kube::RestConfigFromKubeconfig(
      ws.Kubeconfig(Workspace::Cluster(serverUrl), "    token: t\n"));
  // A function that returns a value cannot use ASSERT_TRUE, which returns without one. The
  // exception ends the calling test as a failure and still shows the message.
  if (!config) throw std::runtime_error(config.error().Message());
  config->stallTimeout = std::chrono::seconds(1);
  kube::RetryPolicy retry;
  // The delay is noted down instead of slept through, so cases with waits of 30 s finish at once.
  // The lambda keeps the raw pointer, so the vector must outlive the client. With no vector the
  // policy keeps its default sleep.
  if (waits) retry.sleep = [waits](std::chrono::milliseconds d) { waits->push_back(d); };
  auto client = kube::DynamicClient::New(*config, retry);
  if (!client) throw std::runtime_error(client.error().Message());
  return std::move(*client);
}

// Follows the continue tokens as a caller would, then compares both ends: the pages the client
// received and the request targets the server saw.
TEST(DynamicList, ThreePagesFor1200ItemsPassTheContinueTokensOn) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return pagedList(r, 1200); });
  auto client = clientFor(ws, server.Url() + "/k8s/clusters/c1/");
  kube::ListOptions options{.fieldSelector = "status.phase=Created", .limit = 500};
  std::vector<std::string> names;
  std::vector<size_t> pageSizes;
  // Three rounds are enough here. The bound of ten ends the test if tokens were not passed on,
  // since the server would then send the first page again and again.
  for (int page = 0; page < 10; ++page) {
    auto raw = client->ListRaw(kSvns, "", options);
    ASSERT_TRUE(raw) << raw.error().Message();
    const auto list = nlohmann::json::parse(*raw);
    pageSizes.push_back(list["items"].size());
    for (const auto& item : list["items"]) names.push_back(item["metadata"]["name"]);
    // value() gives "" when the key is missing, as it is on the last page, instead of throwing.
    const std::string next = list["metadata"].value("continue", "");
    if (next.empty()) break;
    // The selector and the limit stay in the options, so the follow-up requests repeat them next
    // to the token.
    options.continueToken = next;
  }
  EXPECT_EQ(pageSizes, (std::vector<size_t>{500, 500, 200}));
  ASSERT_EQ(names.size(), 1200u);
  EXPECT_EQ(names.front(), "ns-0");
  EXPECT_EQ(names.back(), "ns-1199");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string base =
      "/k8s/clusters/c1/apis/orbal.zarn.example/v1alpha2/supervisornamespaces?";
  // Pins the exact query: the keys come in alphabetical order, which puts "continue" ahead of
  // "fieldSelector" in the second request, and the "=" inside the selector value is escaped as %3D
  // while the one after the key is not.
  EXPECT_EQ(requests[0].target, base + "fieldSelector=status.phase%3DCreated&limit=500");
  EXPECT_EQ(requests[1].target,
            base + "continue=page-500&fieldSelector=status.phase%3DCreated&limit=500");
  EXPECT_EQ(requests[2].QueryParam("continue"), "page-1000");
  EXPECT_EQ(server.ConnectionCount(), 1u);  // one kept-alive connection for all pages
}

// Compares bytes, not parsed JSON, so a client that parsed the reply and wrote it out again with
// other spacing or key order would fail.
TEST(DynamicList, RawBodyIsTheReplyAsSent) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return pagedList(r, 50); });
  auto raw = clientFor(ws, server.Url())->ListRaw(kSvns, "", {});
  ASSERT_TRUE(raw) << raw.error().Message();
  // A default request has neither limit nor token, so the handler starts at 0 and returns the 50
  // objects in one page, as it did for the client.
  EXPECT_EQ(*raw, pagedList(ServerRequest{}, 50).body);
}

// Two sources of error text are covered. A JSON Status body supplies its own message, which must
// come through word for word; for other bodies the text is made from the status code, the verb and
// the resource name.
TEST(DynamicList, ErrorRepliesCarryTheServersStatusMessage) {
  Workspace ws;
  struct Case {
    int status;
    std::string contentType, body, want;
  };
  // Builds the Status object an API server sends with a failure; the client is expected to show
  // just its "message".
  auto statusBody = [](int code, const std::string& reason, const std::string& message) {
    return nlohmann::json{{"kind", "Status"},   {"apiVersion", "v1"}, {"status", "Failure"},
                          {"message", message}, {"reason", reason},   {"code", code}}
        .dump();
  };
  const std::string forbidden =
      "supervisornamespaces.orbal.zarn.example is forbidden: User \"alice\" cannot list resource "
      "\"supervisornamespaces\" in API group \"orbal.zarn.example\" at the cluster scope";
  const std::string expired =
      "The provided continue parameter is too old to display a consistent list result. You can "
      "start a new list without the continue parameter.";
  // The 500 body "  boom\n" is quoted as "boom", so surrounding white space is trimmed. The 502
  // body is valid JSON without a message and is reported as "unknown". For 404 and 418 the body is
  // left out of the text.
  const Case cases[] = {
      {401, "application/json", statusBody(401, "Unauthorized", "Unauthorized"), "Unauthorized"},
      {403, "application/json", statusBody(403, "Forbidden", forbidden), forbidden},
      {410, "application/json", statusBody(410, "Expired", expired), expired},
      {404, "text/plain", "404 page not found",
       "the server could not find the requested resource (get "
       "supervisornamespaces.orbal.zarn.example)"},
      {500, "text/plain", "  boom\n",
       "an error on the server (\"boom\") has prevented the request from succeeding (get "
       "supervisornamespaces.orbal.zarn.example)"},
      {502, "application/json", "{}",
       "an error on the server (\"unknown\") has prevented the request from succeeding (get "
       "supervisornamespaces.orbal.zarn.example)"},
      {418, "text/plain", "teapot",
       "the server responded with the status code 418 but did not return more information (get "
       "supervisornamespaces.orbal.zarn.example)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The handler refers to the loop's current case. The server is declared inside the loop body,
    // so it is gone before the next case begins.
    HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
      return ServerResponse{
          .status = c.status, .headers = {{"Content-Type", c.contentType}}, .body = c.body};
    });
    auto got = clientFor(ws, server.Url())->ListRaw(kSvns, "", {});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

// A reply is asked for again when its status is 429 or 5xx and its Retry-After is a plain number
// of seconds. The wait is that number, cut to 30 s, and after ten retries the last reply stands.
// The limits are the policy's defaults, as clientFor replaces just the sleep.
TEST(DynamicList, RetryAfterIsHonouredBoundedAndCapped) {
  Workspace ws;
  struct Case {
    std::string name;
    int status;
    std::string retryAfter;
    int failures;  // replies before a success
    // Counts the first request too: two failures that are both retried make three requests, and a
    // reply that is not retried makes one.
    size_t wantRequests;
    std::vector<std::chrono::milliseconds> wantWaits;
    bool wantOk;
  };
  using std::chrono::seconds;
  // The digit cases mark where parsing stops: 999999999 has nine digits, is accepted and is cut to
  // 30 s, while 1000000000 has ten and is treated as no usable header. A value of 0 is usable and
  // still goes through the sleep function, hence one recorded wait of zero.
  const Case cases[] = {
      {"429 twice", 429, "2", 2, 3, {seconds(2), seconds(2)}, true},
      {"503 capped", 503, "100", 1, 2, {seconds(30)}, true},
      {"no Retry-After", 429, "", 1, 1, {}, false},
      {"date Retry-After", 503, "Wed, 21 Oct 2015 07:28:00 GMT", 1, 1, {}, false},
      {"never gives up", 429, "1", 100, 11, std::vector<std::chrono::milliseconds>(10, seconds(1)),
       false},
      // The bounds at their values: 10 retries are allowed, the 11th reply decides.
      {"succeeds on the last retry", 503, "1", 10, 11,
       std::vector<std::chrono::milliseconds>(10, seconds(1)), true},
      {"Retry-After 0", 429, "0", 1, 2, {seconds(0)}, true},
      {"Retry-After at the cap", 503, "30", 1, 2, {seconds(30)}, true},
      {"Retry-After past the cap", 503, "31", 1, 2, {seconds(30)}, true},
      {"nine digits", 429, "999999999", 1, 2, {seconds(30)}, true},
      {"ten digits", 429, "1000000000", 1, 1, {}, false},
      {"garbage", 429, "soon", 1, 1, {}, false},
      {"negative", 429, "-1", 1, 1, {}, false},
      {"fraction", 429, "1.5", 1, 1, {}, false},
      {"digits then garbage", 429, "2s", 1, 1, {}, false},
      {"500", 500, "1", 1, 2, {seconds(1)}, true},
      {"599", 599, "1", 1, 2, {seconds(1)}, true},
      {"4xx other than 429", 404, "1", 1, 1, {}, false},
      {"499", 499, "1", 1, 1, {}, false},
      {"408", 408, "1", 1, 1, {}, false},
      {"3xx is no success", 300, "1", 1, 1, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int served = 0;
    HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest& r) {
      // The counter is compared before it goes up. With failures = 2 the requests that find 0 and
      // 1 get the busy reply, and the one that finds 2 gets the list.
      if (served++ < c.failures) {
        ServerResponse busy{.status = c.status, .body = "busy"};
        // An empty retryAfter leaves the header out altogether, which is a different case from
        // sending one with bad text.
        if (!c.retryAfter.empty()) busy.headers.emplace_back("Retry-After", c.retryAfter);
        return busy;
      }
      return pagedList(r, 3);
    });
    std::vector<std::chrono::milliseconds> waits;
    auto got = clientFor(ws, server.Url(), &waits)->ListRaw(kSvns, "", {});
    EXPECT_EQ(got.has_value(), c.wantOk);
    EXPECT_EQ(server.RequestCount(), c.wantRequests);
    // Checks the number of waits as well as their lengths, so a wait after the last refused reply
    // would be noticed.
    EXPECT_EQ(waits, c.wantWaits);
  }
}

// The headers of an interim reply are not those of the reply that follows it: its Retry-After
// does not make a 429 without one retryable.
TEST(DynamicList, AnInterimRepliesHeadersAreNotTheFinalReplys) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
    // The 103 block holds the sole Retry-After. If it were credited to the 429, the client would
    // wait 1 s and ask again, which both the request count and the recorded waits would show.
    return ServerResponse{.status = 429,
                          .interim = "HTTP/1.1 103 Early Hints\r\nRetry-After: 1\r\n\r\n",
                          .body = "busy"};
  });
  std::vector<std::chrono::milliseconds> waits;
  auto got = clientFor(ws, server.Url(), &waits)->ListRaw(kSvns, "", {});
  EXPECT_FALSE(got.has_value());
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_TRUE(waits.empty());
}

// RetryPolicy::maxRetries is the number of retries exactly: 0 asks once, 2 asks three times.
TEST(DynamicList, MaxRetriesBoundsTheRequestsExactly) {
  Workspace ws;
  for (int maxRetries : {0, 2}) {
    SCOPED_TRACE(maxRetries);
    HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
      // The server asks for 3 s while the policy below allows 2 s, so the recorded waits also show
      // that maxDelay replaces the default cap.
      return ServerResponse{.status = 503, .headers = {{"Retry-After", "3"}}, .body = "busy"};
    });
    auto config = kube::RestConfigFromKubeconfig(
        ws.Kubeconfig(Workspace::Cluster(server.Url()), "    token: t\n"));
    ASSERT_TRUE(config) << config.error().Message();
    std::vector<std::chrono::milliseconds> waits;
    // The client is made here and not by clientFor because the test needs its own retry limits.
    auto client = kube::DynamicClient::New(
        *config, {.maxRetries = maxRetries,
                  .maxDelay = std::chrono::seconds(2),
                  .sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); }});
    ASSERT_TRUE(client) << client.error().Message();
    auto got = (*client)->ListRaw(kSvns, "", {});
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error().Message(),
                HasSubstr("the server is currently unable to handle the request"));
    EXPECT_EQ(server.RequestCount(), static_cast<size_t>(maxRetries + 1));
    // The count constructor gives an empty vector for 0 retries and two waits of 2 s for 2, so no
    // wait follows the final reply.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(maxRetries, std::chrono::seconds(2)));
  }
}

// A connection closed or reset before any reply is retried after 1 s, as many times as
// allowed; a reply that breaks off once its headers are in is not asked for again.
TEST(DynamicList, OnlyConnectionsLostBeforeTheReplyAreRetried) {
  Workspace ws;
  struct Case {
    support::Misbehave misbehave;
    std::string want;
    bool retried;
  };
  const Case cases[] = {
      {support::Misbehave::kClose, "the server closed the connection without a reply", true},
      {support::Misbehave::kReset, "connection reset by peer", true},
      {support::Misbehave::kResetMidBody, "connection reset by peer", false},
      {support::Misbehave::kTruncate, "unexpected EOF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want + (c.retried ? " (retried)" : ""));
    HttpsServer server(resttest::ServerOptions(), [&](const ServerRequest&) {
      // The body has to be there for the two cases that break off inside it; the other two lose
      // the connection before a reply.
      return ServerResponse{.body = std::string(5000, 'x'), .misbehave = c.misbehave};
    });
    auto config = kube::RestConfigFromKubeconfig(
        ws.Kubeconfig(Workspace::Cluster(server.Url()), "    token: t\n"));
    ASSERT_TRUE(config) << config.error().Message();
    std::vector<std::chrono::milliseconds> waits;
    auto client = kube::DynamicClient::New(
        *config,
        {.maxRetries = 2, .sleep = [&](std::chrono::milliseconds d) { waits.push_back(d); }});
    ASSERT_TRUE(client) << client.error().Message();
    auto got = (*client)->ListRaw(kSvns, "", {});
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error().Message(), HasSubstr(c.want));
    // With maxRetries at 2, a retried case makes 1 + 2 requests with two waits between them, and a
    // case that is not retried makes one request and no wait.
    EXPECT_EQ(server.RequestCount(), c.retried ? 3u : 1u);
    EXPECT_EQ(waits,
              std::vector<std::chrono::milliseconds>(c.retried ? 2 : 0, std::chrono::seconds(1)));
  }
}

// Checks the path text alone, without a server. The empty group goes under /api and a named one
// under /apis, and an empty namespace leaves out the namespaces segment, which lists across the
// cluster.
TEST(DynamicList, NamespacedAndCorePaths) {
  EXPECT_EQ(kube::ListPath({"", "v1", "pods"}, "dev", {.fieldSelector = "app=a b", .limit = 2}),
            "/api/v1/namespaces/dev/pods?fieldSelector=app%3Da+b&limit=2");
  EXPECT_EQ(
      kube::ListPath({"example.com", "v1", "foos"}, "",
                     {.fieldSelector = "status.phase=Running,metadata.name!=a b", .limit = 2}),
      "/apis/example.com/v1/"
      "foos?fieldSelector=status.phase%3DRunning%2Cmetadata.name%21%3Da+b&limit=2");
  // Continue tokens are opaque and may hold base64 characters. "+" must become %2B, because a bare
  // "+" in a query is read as a space and the server would get another token back.
  EXPECT_EQ(kube::ListPath({"example.com", "v1", "foos"}, "",
                           {.limit = 5, .continueToken = "eyJ2Ijo+/="}),
            "/apis/example.com/v1/foos?continue=eyJ2Ijo%2B%2F%3D&limit=5");
  // With an empty group the name stands alone, without a trailing dot; kSvns, which has a group,
  // appears in the error texts as resource, dot, group.
  EXPECT_EQ(kube::ResourceName({"", "v1", "pods"}), "pods");
}

}  // namespace
