// Exec credential plugins: shell scripts written by the tests stand in for real plugins.
#include "kube/rest/exec_credential.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "rest_fixture.hpp"

namespace {

using resttest::ClientFor;
using resttest::Tls;
using resttest::Workspace;
using support::HttpsServer;
using support::ServerRequest;
using support::ServerResponse;
using testing::HasSubstr;

// A plugin that counts its runs in "<script>.count", saves its environment's
// KUBERNETES_EXEC_INFO and FOO in "<script>.info" / "<script>.foo", and prints the file
// "<script>.reply.N" (N = run number) or else "<script>.reply".
std::filesystem::path countingPlugin(const Workspace& ws, const std::string& name) {
  return ws.Script(
      name,
      "n=$(cat \"$0.count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$0.count\"\n"
      "printf '%s' \"$KUBERNETES_EXEC_INFO\" > \"$0.info\"\n"
      "printf '%s' \"$FOO\" > \"$0.foo\"\n"
      "if [ -f \"$0.reply.$n\" ]; then cat \"$0.reply.$n\"; else cat \"$0.reply\"; fi\n");
}

std::string tokenReply(const std::string& version, const std::string& token) {
  return nlohmann::json{
      {"apiVersion", version}, {"kind", "ExecCredential"}, {"status", {{"token", token}}}}
      .dump();
}

std::string execUser(const std::filesystem::path& script, const std::string& version,
                     const std::string& extra = "") {
  return "    exec:\n      command: ./" + script.filename().string() +
         "\n      apiVersion: " + version + "\n" + extra;
}

ServerResponse tokenChecker(const ServerRequest& r, const std::string& want) {
  if (r.Header("Authorization") == "Bearer " + want || r.clientCommonName == "alice") {
    return {.body = "ok"};
  }
  return {.status = 401,
          .body = R"({"kind":"Status","status":"Failure","message":"Unauthorized"})"};
}

TEST(ExecCredential, TokenFromV1AndV1beta1Plugins) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return tokenChecker(r, "plugin-token"); });
  for (std::string version :
       {"client.authentication.k8s.io/v1", "client.authentication.k8s.io/v1beta1"}) {
    SCOPED_TRACE(version);
    std::string name = version.ends_with("v1") ? "plugin-v1" : "plugin-v1beta1";
    auto script = countingPlugin(ws, name);
    ws.Dir().Write(name + ".reply", tokenReply(version, "plugin-token"));
    std::string mode = version.ends_with("v1") ? "      interactiveMode: Never\n" : "";
    auto client = ClientFor(ws.Kubeconfig(
        Workspace::Cluster(server.Url()),
        execUser(script, version,
                 mode + "      provideClusterInfo: true\n      env:\n      - name: FOO\n"
                        "        value: bar\n")));
    for (int i = 0; i < 2; ++i) {
      auto reply = client->Get(server.Url() + "/");
      ASSERT_TRUE(reply) << reply.error().Message();
      EXPECT_EQ(reply->statusCode, 200);
    }
    // The credential is cached: one run for two requests.
    EXPECT_EQ(support::ReadAll(ws.Dir() / (name + ".count")), "1\n");
    EXPECT_EQ(support::ReadAll(ws.Dir() / (name + ".foo")), "bar");
    auto info = nlohmann::json::parse(support::ReadAll(ws.Dir() / (name + ".info")));
    EXPECT_EQ(info["apiVersion"], version);
    EXPECT_EQ(info["kind"], "ExecCredential");
    // v1beta1 defaults to IfAvailable: interactive only with a terminal on standard input.
    EXPECT_EQ(info["spec"]["interactive"], mode.empty() && ::isatty(0) == 1);
    EXPECT_EQ(info["spec"]["cluster"]["server"], server.Url());
    EXPECT_TRUE(info["spec"]["cluster"].contains("certificate-authority-data"));
  }
}

// A credential is reused until its expiry and no longer: a plugin that prompts must not prompt
// on every request, and an expired token must not be sent.
TEST(ExecCredential, CachedUntilItsExpiry) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return tokenChecker(r, "plugin-token"); });
  struct Case {
    std::string name;
    std::string expiry;
    std::string runs;  // for three requests
  };
  const Case cases[] = {
      {"expires-later", "2999-01-01T00:00:00Z", "1\n"},
      {"expired", "2001-01-01T00:00:00Z", "3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = countingPlugin(ws, c.name);
    ws.Dir().Write(
        c.name + ".reply",
        nlohmann::json{{"apiVersion", "client.authentication.k8s.io/v1"},
                       {"kind", "ExecCredential"},
                       {"status", {{"token", "plugin-token"}, {"expirationTimestamp", c.expiry}}}}
            .dump());
    auto client = ClientFor(ws.Kubeconfig(
        Workspace::Cluster(server.Url()),
        execUser(script, "client.authentication.k8s.io/v1", "      interactiveMode: Never\n")));
    for (int i = 0; i < 3; ++i) {
      auto reply = client->Get(server.Url() + "/");
      ASSERT_TRUE(reply) << reply.error().Message();
      EXPECT_EQ(reply->statusCode, 200);
    }
    EXPECT_EQ(support::ReadAll(ws.Dir() / (c.name + ".count")), c.runs);
  }
}

TEST(ExecCredential, ExecInfoPutsClusterBeforeInteractive) {
  kube::ExecPluginConfig config;
  config.exec.apiVersion = "client.authentication.k8s.io/v1";
  EXPECT_EQ(kube::ExecInfoJson(config, false),
            R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
            R"("spec":{"interactive":false}})");
  config.exec.provideClusterInfo = true;
  config.cluster.server = "https://h:6443";
  config.cluster.tlsServerName = "api";
  config.cluster.certificateAuthorityData = "CA";
  kube::YamlValue body = kube::YamlValue::MakeUserMap();
  body.Add("a", kube::YamlValue::RawText("1"));
  body.Add("b", kube::YamlValue::Str("x"));
  config.cluster.extensions["client.authentication.k8s.io/exec"] = body;
  EXPECT_EQ(
      kube::ExecInfoJson(config, true),
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
      R"("spec":{"cluster":{"server":"https://h:6443","tls-server-name":"api",)"
      R"("certificate-authority-data":"Q0E=","config":{"a":1,"b":"x"}},"interactive":true}})");
}

TEST(ExecCredential, ClientCertificateFromPlugin) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions("127.0.0.1", /*requireClientCert=*/true),
                     [](const ServerRequest& r) { return tokenChecker(r, "none"); });
  auto script = countingPlugin(ws, "cert-plugin");
  ws.Dir().Write("cert-plugin.reply",
                 nlohmann::json{{"apiVersion", "client.authentication.k8s.io/v1"},
                                {"kind", "ExecCredential"},
                                {"status",
                                 {{"clientCertificateData", Tls().client.certPem},
                                  {"clientKeyData", Tls().client.keyPem}}}}
                     .dump());
  auto client = ClientFor(ws.Kubeconfig(
      Workspace::Cluster(server.Url()),
      execUser(script, "client.authentication.k8s.io/v1", "      interactiveMode: Never\n")));
  auto reply = client->Get(server.Url() + "/");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->statusCode, 200);
  EXPECT_EQ(server.Requests().back().clientCommonName, "alice");
  EXPECT_EQ(server.Requests().back().Header("Authorization"), "");
}

TEST(ExecCredential, RunsAgainAfter401AndRetriesOnce) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return tokenChecker(r, "second"); });
  auto script = countingPlugin(ws, "rotating");
  ws.Dir().Write("rotating.reply.1", tokenReply("client.authentication.k8s.io/v1", "first"));
  ws.Dir().Write("rotating.reply", tokenReply("client.authentication.k8s.io/v1", "second"));
  auto client = ClientFor(ws.Kubeconfig(
      Workspace::Cluster(server.Url()),
      execUser(script, "client.authentication.k8s.io/v1", "      interactiveMode: Never\n")));
  auto reply = client->Get(server.Url() + "/");
  ASSERT_TRUE(reply) << reply.error().Message();
  EXPECT_EQ(reply->statusCode, 200);
  EXPECT_EQ(support::ReadAll(ws.Dir() / "rotating.count"), "2\n");
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer first");

  // A credential that keeps failing is not retried endlessly: one rerun per request.
  ws.Dir().Write("rotating.reply", tokenReply("client.authentication.k8s.io/v1", "bad"));
  ws.Dir().Write("rotating.count", "5\n");
  auto client2 =
      ClientFor(ws.Kubeconfig(Workspace::Cluster(server.Url()),
                              execUser(script, "client.authentication.k8s.io/v1",
                                       "      interactiveMode: Never\n      args: [other]\n")));
  auto denied = client2->Get(server.Url() + "/");
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->statusCode, 401);
  EXPECT_EQ(support::ReadAll(ws.Dir() / "rotating.count"), "7\n");
}

TEST(ExecCredential, FailuresAreClearAndCarryTheInstallHint) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return tokenChecker(r, "x"); });
  ws.Script("exit3", "echo oops >&2\nexit 3\n");
  ws.Script("badjson", "echo 'not json'\n");
  ws.Script("oldversion",
            "echo '" + tokenReply("client.authentication.k8s.io/v1beta1", "t") + "'\n");
  ws.Script("nostatus", "echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\"}'\n");
  ws.Script("halfcert",
            "echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\","
            "\"status\":{\"clientCertificateData\":\"x\"}}'\n");
  struct Case {
    std::string command, want;
  };
  const Case cases[] = {
      {"no-such-plugin-xyz",
       "getting credentials: exec: executable no-such-plugin-xyz not found\n\nIt looks like you "
       "are trying to use a client-go credential plugin that is not installed."},
      {"no-such-plugin-xyz", "\n\nInstall it with: apt-get install U+001B[1mxyz"},
      {"./exit3", "getting credentials: exec: executable " + (ws.Dir() / "exit3").string() +
                      " failed with exit code 3"},
      {"./badjson", "getting credentials: decoding stdout: "},
      {"./oldversion",
       "exec plugin is configured to use API version client.authentication.k8s.io/v1, plugin "
       "returned version client.authentication.k8s.io/v1beta1"},
      {"./nostatus", "exec plugin didn't return a status field"},
      {"./halfcert", "exec plugin returned only certificate or key, not both"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto client = ClientFor(ws.Kubeconfig(
        Workspace::Cluster(server.Url()),
        "    exec:\n      command: " + c.command +
            "\n      apiVersion: client.authentication.k8s.io/v1\n      interactiveMode: Never\n"
            "      installHint: \"Install it with: apt-get install \\e[1mxyz\"\n"));
    auto reply = client->Get(server.Url() + "/");
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error().Message(), HasSubstr(c.want));
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

// A bare command is looked up on PATH as kubectl does it: entries that cannot be searched
// (missing, a file, a directory this user may not enter) and files that are not executable are
// passed over; only a file that was found and still cannot be run gives the system's reason.
TEST(ExecCredential, CommandsAreLookedUpOnPathPassingOverWhatCannotRun) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return tokenChecker(r, "found"); });
  const std::filesystem::path dir = ws.Dir().Path();
  std::filesystem::create_directories(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0);  // no bar to root, which passes it over as empty
  ws.Dir().Write("notadir", "");
  ws.Dir().Write(
      "plain/plugin",
      "#!/bin/sh\necho '" + tokenReply("client.authentication.k8s.io/v1", "plain") + "'\n");
  ::chmod((dir / "plain/plugin").c_str(), 0644);
  std::filesystem::create_directories(dir / "shadow/plugin");
  ws.Script("bin/plugin",
            "echo '" + tokenReply("client.authentication.k8s.io/v1", "found") + "'\n");
  // Found, but the interpreter named in the first line is not executable, or missing.
  ws.Dir().Write("bin/badinterp", "#!" + (dir / "plain/plugin").string() + "\n");
  ws.Dir().Write("bin/broken", "#!/no/such/interpreter\n");
  ::chmod((dir / "bin/badinterp").c_str(), 0755);
  ::chmod((dir / "bin/broken").c_str(), 0755);
  const std::string skipped = (dir / "locked").string() + ":" + (dir / "notadir").string() + ":" +
                              (dir / "missing").string() + ":" + (dir / "plain").string() + ":" +
                              (dir / "shadow").string();
  const std::string bin = (dir / "bin").string();
  const std::string relativeBin = std::filesystem::relative(dir / "bin").string();
  const std::string notFound = "exec: executable plugin not found\n\nIt looks like";
  struct Case {
    std::string name, path, command, want;  // want "" = the plugin ran
  };
  const Case cases[] = {
      {"found after what cannot run", skipped + ":" + bin, "plugin", ""},
      {"nothing found", skipped, "plugin", notFound},
      {"no PATH entries", "", "plugin", notFound},
      {"found in a relative entry first", relativeBin + ":" + bin, "plugin", notFound},
      {"a path that is not executable", bin, "./plain/plugin", "/plain/plugin not found\n"},
      {"found but its interpreter cannot run", bin, "badinterp",
       "exec: fork/exec " + bin + "/badinterp: permission denied"},
      {"found but its interpreter is missing", bin, "broken",
       "exec: fork/exec " + bin + "/broken: no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    support::ScopedEnv path("PATH", c.path);
    auto client = ClientFor(ws.Kubeconfig(
        Workspace::Cluster(server.Url()),
        "    exec:\n      command: " + c.command +
            "\n      apiVersion: client.authentication.k8s.io/v1\n      interactiveMode: Never\n"
            // Credentials are cached by exec configuration: one of its own per case.
            "      args: [\"" +
            c.name + "\"]\n"));
    auto reply = client->Get(server.Url() + "/");
    if (c.want.empty()) {
      ASSERT_TRUE(reply) << reply.error().Message();
      EXPECT_EQ(reply->statusCode, 200);
    } else {
      ASSERT_FALSE(reply);
      EXPECT_THAT(reply.error().Message(), HasSubstr(c.want));
    }
  }
  ::chmod((dir / "locked").c_str(), 0755);
}

TEST(ExecCredential, ConfigurationErrors) {
  Workspace ws;
  struct Case {
    std::string exec, want;
  };
  const Case cases[] = {
      {"      command: p\n",
       "invalid configuration: apiVersion must be specified for u1 to use exec authentication "
       "plugin"},
      {"      command: p\n      apiVersion: client.authentication.k8s.io/v1\n",
       "invalid configuration: interactiveMode must be specified for u1 to use exec "
       "authentication plugin"},
      {"      command: p\n      apiVersion: client.authentication.k8s.io/v1beta1\n"
       "      interactiveMode: Sometimes\n",
       "invalid configuration: invalid interactiveMode for u1: \"Sometimes\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto config = kube::RestConfigFromKubeconfig(
        ws.Kubeconfig(Workspace::Cluster("https://127.0.0.1:1"), "    exec:\n" + c.exec));
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().Message(), c.want);
  }
  auto config = kube::RestConfigFromKubeconfig(ws.Kubeconfig(
      Workspace::Cluster("https://127.0.0.1:1"),
      "    exec:\n      command: p\n      apiVersion: client.authentication.k8s.io/v1alpha1\n"));
  ASSERT_TRUE(config) << config.error().Message();
  auto client = kube::HttpClient::New(*config);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Message(),
            "exec plugin: invalid apiVersion \"client.authentication.k8s.io/v1alpha1\"");
}

// Plugins print any expiry; a malformed one is an error naming the plugin, a far one (a way to
// say "never expires") is kept at the end of the clock's range.
TEST(ExecCredential, ExpiryIsStrictRfc3339AndFarStampsWork) {
  using Clock = std::chrono::system_clock;
  struct Case {
    std::string stamp;
    std::optional<Clock::time_point> want;  // nullopt: refused
  };
  const std::vector<Case> cases = {
      {"2030-01-01T00:00:00Z", Clock::from_time_t(1893456000)},
      {"2030-01-01T01:00:00.25+01:00",
       Clock::from_time_t(1893456000) + std::chrono::milliseconds(250)},
      {"9999-12-31T23:59:59Z", Clock::time_point::max()},
      {"2262-04-12T00:00:00Z", Clock::time_point::max()},
      {"0001-01-01T00:00:00Z", Clock::time_point::min()},
      {"2024-01-01T00:00:00+ab:cd", std::nullopt},
      {"2024-01-01T00:00:00+99:99", std::nullopt},
      {"2024-01-01T00:00:00+0100", std::nullopt},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00", std::nullopt},
      {"99999-01-01T00:00:00Z", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    auto cred = kube::ParseExecCredential(
        "client.authentication.k8s.io/v1",
        R"({"apiVersion":"client.authentication.k8s.io/v1","status":{"token":"t","expirationTimestamp":")" +
            c.stamp + "\"}}",
        "/opt/bin/my-plugin");
    if (!c.want) {
      ASSERT_FALSE(cred);
      EXPECT_EQ(cred.error().Message().rfind(
                    "decoding stdout: exec plugin /opt/bin/my-plugin returned a bad "
                    "expirationTimestamp: parsing time \"" +
                        c.stamp + "\"",
                    0),
                0u)
          << cred.error().Message();
      continue;
    }
    ASSERT_TRUE(cred) << cred.error().Message();
    ASSERT_TRUE(cred->expiry);
    EXPECT_EQ(*cred->expiry, *c.want);
  }
}

TEST(ExecCredential, ParsesExpiryAndRejectsWrongShapes) {
  auto cred = kube::ParseExecCredential(
      "client.authentication.k8s.io/v1",
      R"({"apiVersion":"client.authentication.k8s.io/v1","status":{"token":"t","expirationTimestamp":"2030-01-01T00:00:00Z"}})");
  ASSERT_TRUE(cred) << cred.error().Message();
  ASSERT_TRUE(cred->expiry);
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*cred->expiry), 1893456000);
  auto empty =
      kube::ParseExecCredential("client.authentication.k8s.io/v1",
                                R"({"apiVersion":"client.authentication.k8s.io/v1","status":{}})");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "exec plugin didn't return a token or cert/key pair");
}

}  // namespace
