// Exec credential plugins: shell scripts written by the tests stand in for real plugins.
#include "kube/rest/exec_credential.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "kube/rest/exec_process.hpp"
#include "rest_fixture.hpp"
#include "support/process.hpp"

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
  // The files are named after $0, so each script keeps its own count and replies. The count is
  // written with echo and ends in a newline, which is why tests compare it with "1\n", while the
  // two environment files are written by printf without one. A missing count file reads as 0, so
  // the first run is number 1.
  return ws.Script(
      name,
      "n=$(cat \"$0.count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$0.count\"\n"
      "printf '%s' \"$KUBERNETES_EXEC_INFO\" > \"$0.info\"\n"
      "printf '%s' \"$FOO\" > \"$0.foo\"\n"
      "if [ -f \"$0.reply.$n\" ]; then cat \"$0.reply.$n\"; else cat \"$0.reply\"; fi\n");
}

// Makes a reply without an expiry, so a client may keep the token until the server turns it down.
std::string tokenReply(const std::string& version, const std::string& token) {
  return nlohmann::json{
      {"apiVersion", version}, {"kind", "ExecCredential"}, {"status", {{"token", token}}}}
      .dump();
}

// The text is pasted into the user entry of a kubeconfig, so `extra` must be whole lines indented
// by six spaces to land inside the exec block. The "./" makes the command a path instead of a name
// to look up on PATH.
std::string execUser(const std::filesystem::path& script, const std::string& version,
                     const std::string& extra = "") {
  return "    exec:\n      command: ./" + script.filename().string() +
         "\n      apiVersion: " + version + "\n" + extra;
}

// A plugin configuration running `command` with `args` directly (not through a shell).
kube::ExecPluginConfig directPlugin(const std::string& command, std::vector<std::string> args,
                                    const std::string& interactiveMode = "Never") {
  // Tests that hand this to RunExecPlugin work without a kubeconfig, an HTTP client or a server.
  // The default mode "Never" gives the plugin /dev/null as standard input, whatever the test
  // runner's own input is.
  kube::ExecPluginConfig config;
  config.exec.command = command;
  config.exec.args = std::move(args);
  config.exec.apiVersion = "client.authentication.k8s.io/v1";
  config.exec.interactiveMode = interactiveMode;
  return config;
}

// Lets a request in on either proof, the expected bearer token or a client certificate with the
// common name "alice". The body of the 401 is a Status object like an API server's.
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
    // "v1beta1" does not end in "v1", so the suffix tells the two versions apart. Separate script
    // names keep their run counts separate.
    std::string name = version.ends_with("v1") ? "plugin-v1" : "plugin-v1beta1";
    auto script = countingPlugin(ws, name);
    ws.Dir().Write(name + ".reply", tokenReply(version, "plugin-token"));
    // v1 refuses a configuration without interactiveMode, as ConfigurationErrors shows, so it is
    // given here; v1beta1 leaves it out to take the default.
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
    // FOO reaches the script through the env list of the exec block.
    EXPECT_EQ(support::ReadAll(ws.Dir() / (name + ".foo")), "bar");
    auto info = nlohmann::json::parse(support::ReadAll(ws.Dir() / (name + ".info")));
    EXPECT_EQ(info["apiVersion"], version);
    EXPECT_EQ(info["kind"], "ExecCredential");
    // v1beta1 defaults to IfAvailable: interactive only with a terminal on standard input.
    EXPECT_EQ(info["spec"]["interactive"], mode.empty() && ::isatty(0) == 1);
    // The cluster section is there because of provideClusterInfo: true;
    // ExecInfoPutsClusterBeforeInteractive shows that it is left out without the flag.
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
    // The text of the plugin's count file after the requests, with the newline that echo adds.
    std::string runs;  // for three requests
  };
  // A stamp far ahead gives one run for the three requests. A stamp already past gives a run for
  // each of them, because the credential has run out by the time the next request looks for it.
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
    // Each request must get a 200, so a credential that is already past its stamp is still used
    // for the request that ran the plugin; it just is not kept for the next one.
    for (int i = 0; i < 3; ++i) {
      auto reply = client->Get(server.Url() + "/");
      ASSERT_TRUE(reply) << reply.error().Message();
      EXPECT_EQ(reply->statusCode, 200);
    }
    EXPECT_EQ(support::ReadAll(ws.Dir() / (c.name + ".count")), c.runs);
  }
}

// Compares whole strings, because the order of the keys is part of what is checked and parsing the
// JSON would lose it. The same config is filled further between the three calls, so later
// expectations include the earlier fields.
TEST(ExecCredential, ExecInfoPutsClusterBeforeInteractive) {
  kube::ExecPluginConfig config;
  config.exec.apiVersion = "client.authentication.k8s.io/v1";
  EXPECT_EQ(kube::ExecInfoJson(config, false),
            R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
            R"("spec":{"interactive":false}})");
  // The first call above had the flag unset and gave a spec with just "interactive"; from here on
  // the cluster is written out.
  config.exec.provideClusterInfo = true;
  config.cluster.server = "https://h:6443";
  config.cluster.tlsServerName = "api";
  // The field holds the raw bytes and the output holds their base64 form: "CA" becomes "Q0E=".
  config.cluster.certificateAuthorityData = "CA";
  kube::YamlValue body = kube::YamlValue::MakeUserMap();
  body.Add("a", kube::YamlValue::RawText("1"));
  body.Add("b", kube::YamlValue::Str("x"));
  // The extension stored under this key is written as the cluster's "config" member, with its own
  // keys in the order they were added.
  config.cluster.extensions["client.authentication.k8s.io/exec"] = body;
  EXPECT_EQ(
      kube::ExecInfoJson(config, true),
      R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
      R"("spec":{"cluster":{"server":"https://h:6443","tls-server-name":"api",)"
      R"("certificate-authority-data":"Q0E=","config":{"a":1,"b":"x"}},"interactive":true}})");
  // Plain scalars as what they read as; strings with only the escapes JSON requires.
  kube::YamlValue list = kube::YamlValue::MakeSeq();
  // RawText is a plain scalar whose type is decided by how it reads, so this one becomes a JSON
  // null. Str is a string whatever it looks like and is written in quotes.
  list.items.push_back(kube::YamlValue::RawText("null"));
  // Of these characters the newline and the byte 0x01 need escaping in JSON. The signs <, & and >
  // and the three UTF-8 bytes of U+2028 must come out unchanged, although some JSON writers escape
  // them too.
  list.items.push_back(kube::YamlValue::Str("<&>\n\x01\xE2\x80\xA8"));
  kube::YamlValue mixed = kube::YamlValue::MakeUserMap();
  mixed.Add("t", kube::YamlValue::RawText("true"));
  // "~" is another YAML spelling of null. Of the scalars that follow, 1.5e3 is written as the
  // number 1500.0, while 0x1A stays the string "0x1A".
  mixed.Add("n", kube::YamlValue::RawText("~"));
  mixed.Add("f", kube::YamlValue::RawText("1.5e3"));
  mixed.Add("h", kube::YamlValue::RawText("0x1A"));
  mixed.Add("l", std::move(list));
  // Takes the place of the first extension, since the key is the same.
  config.cluster.extensions["client.authentication.k8s.io/exec"] = mixed;
  config.cluster.insecureSkipTlsVerify = true;
  config.cluster.proxyUrl = "http://p";
  config.cluster.disableCompression = true;
  // The optional cluster fields appear just when set, and in a fixed order that differs from the
  // order of the assignments above. The expected text leaves its raw string for the U+2028 bytes
  // because raw literals do not process \x escapes.
  EXPECT_EQ(kube::ExecInfoJson(config, false),
            R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1",)"
            R"("spec":{"cluster":{"server":"https://h:6443","tls-server-name":"api",)"
            R"("insecure-skip-tls-verify":true,"certificate-authority-data":"Q0E=",)"
            R"("proxy-url":"http://p","disable-compression":true,"config":{"t":true,"n":null,)"
            R"("f":1500.0,"h":"0x1A","l":[null,"<&>\n\u0001)"
            "\xE2\x80\xA8"
            R"("]}},"interactive":false}})");
}

// The server demands a client certificate, so the plugin has to run before the TLS handshake can
// succeed. No request carries the token "none", which leaves the common name in the certificate as
// the one way past tokenChecker.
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
  // The plugin returned no token, so the client must leave the header out instead of sending an
  // empty bearer value.
  EXPECT_EQ(server.Requests().back().Header("Authorization"), "");
}

// The first run prints "first", which the server refuses with 401. The client runs the plugin
// again, gets "second" and repeats the request, so the caller sees a plain 200 after two runs and
// two requests.
TEST(ExecCredential, RunsAgainAfter401AndRetriesOnce) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return tokenChecker(r, "second"); });
  auto script = countingPlugin(ws, "rotating");
  // Read by run 1 alone; later runs find no numbered file and fall back to "rotating.reply".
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
  // Starting the count at 5 makes the next runs 6 and 7, so neither picks up "rotating.reply.1". A
  // final count of 7 then proves exactly two runs: the first one and a single rerun.
  ws.Dir().Write("rotating.count", "5\n");
  // The extra argument makes this a different exec configuration. Credentials are cached by
  // configuration, so without it the client could start from the credential the first client
  // obtained.
  auto client2 =
      ClientFor(ws.Kubeconfig(Workspace::Cluster(server.Url()),
                              execUser(script, "client.authentication.k8s.io/v1",
                                       "      interactiveMode: Never\n      args: [other]\n")));
  auto denied = client2->Get(server.Url() + "/");
  // A 401 that remains after the rerun is handed to the caller as an ordinary reply, not as an
  // error of the client.
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->statusCode, 401);
  EXPECT_EQ(support::ReadAll(ws.Dir() / "rotating.count"), "7\n");
}

// Each case breaks at a different stage: finding the command, its exit code, decoding its output,
// or the contents of the credential. The same client setup is used throughout, so the message is
// what tells them apart.
TEST(ExecCredential, FailuresAreClearAndCarryTheInstallHint) {
  Workspace ws;
  HttpsServer server(resttest::ServerOptions(),
                     [](const ServerRequest& r) { return tokenChecker(r, "x"); });
  ws.Script("exit3", "echo oops >&2\nexit 3\n");
  ws.Script("badjson", "echo 'not json'\n");
  // Prints a v1beta1 credential although the configuration below asks for v1; the two versions
  // have to match exactly.
  ws.Script("oldversion",
            "echo '" + tokenReply("client.authentication.k8s.io/v1beta1", "t") + "'\n");
  ws.Script("nostatus", "echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\"}'\n");
  ws.Script("halfcert",
            "echo '{\"apiVersion\":\"client.authentication.k8s.io/v1\","
            "\"status\":{\"clientCertificateData\":\"x\"}}'\n");
  struct Case {
    std::string command, want;
  };
  // The missing command appears twice to check two parts of one message, the explanation and the
  // install hint. In the YAML "\e" is the escape character, and the expected text shows it spelled
  // out as U+001B, so a hint cannot send control codes to the terminal. The "./" commands resolve
  // to the workspace directory.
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
  // Without a credential nothing may be sent, not even a request without one.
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
  // A script that would work but for its mode, set to 0644 below. It prints the token "plain",
  // which the server does not accept, so running it by mistake would show up as a 401.
  ws.Dir().Write(
      "plain/plugin",
      "#!/bin/sh\necho '" + tokenReply("client.authentication.k8s.io/v1", "plain") + "'\n");
  ::chmod((dir / "plain/plugin").c_str(), 0644);
  // A directory with the plugin's name, which usually has its execute bits set; a lookup that
  // tested the mode alone would take it for the plugin.
  std::filesystem::create_directories(dir / "shadow/plugin");
  // The one plugin that should run. It uses echo, which shells have built in, because the PATH it
  // is given holds no system directories.
  ws.Script("bin/plugin",
            "echo '" + tokenReply("client.authentication.k8s.io/v1", "found") + "'\n");
  // Found, but the interpreter named in the first line is not executable, or missing.
  ws.Dir().Write("bin/badinterp", "#!" + (dir / "plain/plugin").string() + "\n");
  // Running this file fails with "no such file or directory" although the file exists: the error
  // is about its interpreter. In the same way "badinterp" gives "permission denied", because
  // plain/plugin is not executable.
  ws.Dir().Write("bin/broken", "#!/no/such/interpreter\n");
  ::chmod((dir / "bin/badinterp").c_str(), 0755);
  ::chmod((dir / "bin/broken").c_str(), 0755);
  // Five entries that must be passed over, each for its own reason: no right to enter, not a
  // directory, missing, a file without execute permission, and a directory in place of the file.
  const std::string skipped = (dir / "locked").string() + ":" + (dir / "notadir").string() + ":" +
                              (dir / "missing").string() + ":" + (dir / "plain").string() + ":" +
                              (dir / "shadow").string();
  const std::string bin = (dir / "bin").string();
  // The same directory as `bin`, written relative to the current directory of the test process.
  const std::string relativeBin = std::filesystem::relative(dir / "bin").string();
  const std::string notFound = "exec: executable plugin not found\n\nIt looks like";
  struct Case {
    std::string name, path, command, want;  // want "" = the plugin ran
  };
  // In the relative case the plugin exists in both entries. The relative match comes first and
  // ends the search with a refusal, even though the next entry would have given an absolute path.
  // The two interpreter cases name the full path and the system's reason instead of "not found".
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
    // PATH is changed in this process, since the lookup reads it here. It has to be set before the
    // request below, which is what runs the plugin.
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

// An empty PATH entry (leading, inner or trailing) is the current directory: a plugin found
// there first is refused as a relative match, not passed over for a later entry.
TEST(ExecCredential, EmptyPathEntryIsTheCurrentDirectory) {
  Workspace ws;
  const std::filesystem::path dir = ws.Dir().Path();
  const std::string reply = tokenReply("client.authentication.k8s.io/v1", "t");
  ws.Script("here/plugin", "echo '" + reply + "'\n");
  ws.Script("there/plugin", "echo '" + reply + "'\n");
  const std::filesystem::path cwd = std::filesystem::current_path();
  // Makes "here" the directory that an empty entry stands for. This changes the whole process, so
  // the old directory is kept in `cwd` and put back at the end.
  std::filesystem::current_path(dir / "here");
  const std::string there = (dir / "there").string();
  for (const std::string& path : {":" + there, there + ":", "/nonexistent::" + there}) {
    SCOPED_TRACE(path);
    support::ScopedEnv env("PATH", path);
    auto got = kube::RunExecPlugin(directPlugin("plugin", {}));
    // Just the path with the trailing colon succeeds: "there" is searched first and its plugin has
    // an absolute path. In the other two the empty entry comes before "there", so here/plugin is
    // met first and refused.
    EXPECT_EQ(got.has_value(), path.ends_with(":")) << (got ? "" : got.error().Message());
  }
  // The same lookup without an empty entry works, so the refusals above come from the empty entry
  // and not from the current directory as such.
  support::ScopedEnv env("PATH", there);
  auto got = kube::RunExecPlugin(directPlugin("plugin", {}));
  EXPECT_TRUE(got) << got.error().Message();
  // The checks before this line are EXPECTs, which let the test go on after a failure; an ASSERT
  // would return early and leave later tests in the wrong directory.
  std::filesystem::current_path(cwd);
}

// Errors come from two stages. Reading the kubeconfig refuses a missing apiVersion and a missing
// or unknown interactiveMode; an apiVersion that is present but not supported gets through that
// stage and is refused when the HTTP client is made.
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
  // Nothing has to listen at the server address, because these configurations fail before a
  // connection is tried.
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
  // This configuration has no interactiveMode either and still loads; of the versions tried here,
  // v1 is the one that insists on it.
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
  // 01:00:00.25 at +01:00 is 00:00:00.25 UTC, hence 1893456000 s plus 250 ms. A 64-bit nanosecond
  // clock ends on 2262-04-11, so the stamp one day later is held at max(), and year 1 is held at
  // min(). The refused stamps have a bad offset, an offset without its colon, no offset at all, a
  // day that does not exist, a five-digit year, or no date.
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
    // The stamp is spliced in between the quotes that end the raw string and start the last piece.
    // The third argument is the name under which the error message reports the plugin.
    auto cred = kube::ParseExecCredential(
        "client.authentication.k8s.io/v1",
        R"({"apiVersion":"client.authentication.k8s.io/v1","status":{"token":"t","expirationTimestamp":")" +
            c.stamp + "\"}}",
        "/opt/bin/my-plugin");
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the detail after the quoted stamp open.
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

// An empty status object is not the same as a missing one: it passes the check for the status
// field and fails later because it holds neither a token nor a pair.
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

// The line of /proc/<pid>/status that starts with `field`.
std::string statusLine(const std::string& status, const std::string& field) {
  // Searches for the name with its colon and returns the text up to the newline, which is not
  // included, or "" when the field is absent.
  const std::size_t at = status.find(field + ":");
  if (at == std::string::npos) return "";
  return status.substr(at, status.find('\n', at) - at);
}

// The value after the colon is hexadecimal, and strtoull skips the tab before it. An empty line
// gives 0: find returns npos, adding 1 wraps to 0, and no digits are read.
unsigned long long maskOf(const std::string& line) {
  return std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 16);
}

// What this process changed for itself is not the plugin's: SIGPIPE, which the program
// ignores, has its default action in the plugin, the other dispositions and the signal mask are
// as the program got them, and no file of the program but standard input, output and error is
// open in the plugin, even one opened without close-on-exec (as libraries do).
TEST(ExecCredential, PluginStartsAsAFreshProcess) {
  // Taken before SIGPIPE is changed below, so it shows the signal state this process was started
  // with.
  const std::string ours = support::ReadAll("/proc/self/status");
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
  const int stray = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(stray, 0);
  // Each program looks at itself: /proc/self is resolved inside the plugin, so cat prints its own
  // signal masks and ls its own descriptors.
  auto status = kube::RunExecPlugin(directPlugin("/bin/cat", {"/proc/self/status"}));
  auto fds = kube::RunExecPlugin(directPlugin("/bin/ls", {"/proc/self/fd"}));
  ::close(stray);
  ::sigaction(SIGPIPE, &before, nullptr);
  // The asserts wait until the descriptor is closed and SIGPIPE is restored, so a failure here
  // cannot leave later tests with a changed process.
  ASSERT_TRUE(status) << status.error().Message();
  ASSERT_TRUE(fds) << fds.error().Message();
  // The standard signals 1-31; glibc's spawn leaves its own two internal signals (32, 33)
  // ignored, and every glibc program sets them up again at start.
  const unsigned long long standard = (1ull << 31) - 1, pipeBit = 1ull << (SIGPIPE - 1);
  // In these masks signal n is bit n - 1, so SIGPIPE, number 13, is 0x1000. Clearing that bit in
  // the expected value keeps the check right even when the test runner itself was started with
  // SIGPIPE ignored.
  EXPECT_EQ(maskOf(statusLine(*status, "SigIgn")) & standard,
            maskOf(statusLine(ours, "SigIgn")) & standard & ~pipeBit)
      << statusLine(*status, "SigIgn");
  EXPECT_EQ(statusLine(*status, "SigBlk"), statusLine(ours, "SigBlk"));
  // ls writes one name per line, in sorted order, when its output is not a terminal. A leaked
  // descriptor would add a line or push the directory to a higher number.
  EXPECT_EQ(*fds, "0\n1\n2\n3\n");  // 3: the directory ls reads
}

// A process out of file descriptors cannot start a plugin, and says why. Run in a child, whose
// descriptor limit is lowered and used up.
TEST(ExecCredential, NoDescriptorLeftFailsWithTheReason) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime needs descriptors of its own for its checks (its type check then
  // reports a false fault), so this runs in the normal build only.
  GTEST_SKIP() << "not under the sanitizers";
#endif
  // The lowered limit and the used-up descriptors would stay with the process and break later
  // tests, so they are confined to a child. It leaves with _exit, which skips the exit handlers
  // and buffers inherited from the test program.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit few{32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) ::_exit(2);
    // Opens until the system refuses. With a limit of 32 that happens before the 64 tries are
    // over, and nothing is closed, so no descriptor is left for the pipe.
    for (int i = 0; i < 64 && ::open("/dev/null", O_RDONLY) >= 0; ++i) {
    }
    auto got = kube::RunExecPlugin(directPlugin("/bin/cat", {"/proc/self/status"}));
    ::_exit(!got && got.error().Message() == "exec: pipe: Too many open files" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 0 means the expected message was seen, 1 another outcome and 2 that the limit could not be
  // set.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The plugin's environment is this process's, with exec.env on top (a later entry of the same
// name wins) and KUBERNETES_EXEC_INFO on top of both.
TEST(ExecCredential, PluginEnvironmentIsOursWithExecEnvAndExecInfoOnTop) {
  // The three variables cover the layers: KEEP is set just in the process, OVER is replaced by
  // exec.env, and KUBERNETES_EXEC_INFO is set in both and still has to be replaced.
  support::ScopedEnv keep("NAMESPACES_TEST_KEEP", "from the process");
  support::ScopedEnv over("NAMESPACES_TEST_OVER", "from the process");
  support::ScopedEnv info("KUBERNETES_EXEC_INFO", "from the process");
  auto config = directPlugin("/usr/bin/env", {});
  config.exec.env = {{"NAMESPACES_TEST_OVER", "first"},
                     {"NAMESPACES_TEST_NEW", "new"},
                     {"NAMESPACES_TEST_OVER", "second"},
                     {"KUBERNETES_EXEC_INFO", "from exec.env"}};
  auto got = kube::RunExecPlugin(config);
  ASSERT_TRUE(got) << got.error().Message();
  std::vector<std::string> lines;
  // Walks the output line by line. For a last line without a newline `end` is npos, the substr
  // runs to the end of the text, and the loop stops after that line has been looked at.
  for (std::size_t at = 0; at < got->size();) {
    const std::size_t end = got->find('\n', at);
    const std::string line = got->substr(at, end - at);
    if (line.starts_with("NAMESPACES_TEST_") || line.starts_with("KUBERNETES_EXEC_INFO=")) {
      lines.push_back(line);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The order in which env prints is not part of the rule, so the lines are sorted before the
  // comparison.
  std::sort(lines.begin(), lines.end());
  // Comparing the whole list also shows that each name occurs once: a plugin given both values of
  // OVER would have an extra line.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "KUBERNETES_EXEC_INFO=" + kube::ExecInfoJson(config, false),
                       "NAMESPACES_TEST_KEEP=from the process",
                       "NAMESPACES_TEST_NEW=new",
                       "NAMESPACES_TEST_OVER=second",
                   }));
  // An unrelated variable gets through unchanged. The newlines on both sides make the match cover
  // the whole entry, so a name that merely ends in PATH does not count.
  EXPECT_NE(got->find("\nPATH=" + std::string(std::getenv("PATH")) + "\n"), std::string::npos);
}

// Standard input is the terminal only for an interactive run (Always; IfAvailable with a
// terminal on our standard input), else /dev/null, and KUBERNETES_EXEC_INFO says which;
// Always without a terminal is refused before anything runs.
TEST(ExecCredential, InteractiveModeDecidesStandardInput) {
  Workspace ws;
  // Prints the file behind its standard input first and the exec info last, so the result can be
  // checked by its beginning and its end.
  auto script =
      ws.Script("stdin", "readlink /proc/self/fd/0\nprintf '%s' \"$KUBERNETES_EXEC_INFO\"\n");
  struct Case {
    std::string mode;
    bool terminal;
    std::string wantStdin;  // "" = refused
    bool wantInteractive;
  };
  // The empty mode behaves like IfAvailable. "Never" on a terminal still gets /dev/null, and
  // "Always" without one is the single refused case.
  const Case cases[] = {
      {"Never", false, "/dev/null", false},
      {"Never", true, "/dev/null", false},
      {"IfAvailable", false, "/dev/null", false},
      {"IfAvailable", true, "/dev/pts/", true},
      {"", false, "/dev/null", false},
      {"", true, "/dev/pts/", true},
      {"Always", true, "/dev/pts/", true},
      {"Always", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + (c.terminal ? " on a terminal" : " without a terminal"));
    auto config = directPlugin(script.string(), {}, c.mode);
    // Standard input is replaced in a child so that the test program keeps its own. The exit code
    // tells the outcomes apart: 0 for a plugin that ran, 3 for an error from RunExecPlugin, 7 for
    // a setup that failed.
    auto result = support::RunInChild([&] {
      if (c.terminal) {
        // A pseudo-terminal stands in for the user's. Its other end must be granted and unlocked
        // before it can be opened, and O_NOCTTY keeps it from becoming the controlling terminal.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 7;
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0 || ::dup2(slave, 0) < 0) return 7;
      } else {
        // An ordinary file that is not /dev/null: when the plugin then reports /dev/null, it was
        // given that file and did not merely inherit what the child had.
        const int file = ::open("/proc/self/status", O_RDONLY);
        if (file < 0 || ::dup2(file, 0) < 0) return 7;
      }
      auto got = kube::RunExecPlugin(config);
      std::printf("%s", got ? got->c_str() : got.error().Message().c_str());
      return got ? 0 : 3;
    });
    if (c.wantStdin.empty()) {
      EXPECT_EQ(result.exitCode, 3);
      EXPECT_EQ(result.out,
                "exec plugin cannot support interactive mode: standard input is not a terminal");
      continue;
    }
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // The number after /dev/pts/ depends on the machine, so just the beginning is compared.
    EXPECT_TRUE(result.out.starts_with(c.wantStdin)) << result.out;
    EXPECT_TRUE(result.out.ends_with(kube::ExecInfoJson(config, c.wantInteractive).substr(0)))
        << result.out;
  }
}

// A plugin killed by a signal failed; output up to 64 MiB is read whole, a byte more is refused
// and the plugin is killed rather than waited for.
TEST(ExecCredential, ExitStatusAndOutputLimit) {
  Workspace ws;
  // The shell kills itself, so there is no exit code to report and the message gives -1.
  auto killed = ws.Script("killed", "kill -9 $$\n");
  auto got = kube::RunExecPlugin(directPlugin(killed.string(), {}));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            "exec: executable " + killed.string() + " failed with exit code -1");

  // 64 shifted left by 20 is 67108864 bytes. The first run prints exactly that many and must
  // succeed; the script below prints one more.
  const std::size_t limit = std::size_t{64} << 20;
  auto exact = kube::RunExecPlugin(
      directPlugin("/usr/bin/head", {"-c", std::to_string(limit), "/dev/zero"}));
  ASSERT_TRUE(exact) << exact.error().Message();
  EXPECT_EQ(exact->size(), limit);

  // It goes on after its output is refused; the marker shows whether it was left to finish.
  auto endless = ws.Script("endless", "trap '' PIPE\nhead -c " + std::to_string(limit + 1) +
                                          " /dev/zero\nsleep 2\necho done > \"$0.after\"\n");
  // The script ignores SIGPIPE, so a closed pipe does not end it; left alone, it would sleep 2 s
  // and write the marker.
  auto over = kube::RunExecPlugin(directPlugin(endless.string(), {}));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "decoding stdout: the output is larger than 64 MiB");
  // The marker would exist by now if RunExecPlugin had waited for the script to finish before
  // returning.
  EXPECT_FALSE(std::filesystem::exists(endless.string() + ".after"));
}

// What a plugin prints must be an ExecCredential object of the configured version whose status
// fields are strings.
TEST(ExecCredential, StdoutThatIsNoCredentialIsRefused) {
  const std::string v1 = "client.authentication.k8s.io/v1";
  struct Case {
    std::string out, want;
  };
  // An apiVersion that is not a string counts as empty, so that message ends after "returned
  // version ". A null status is the same as none, while a string in its place is a decoding error.
  // A null token and an empty certificate count as not given, which leaves no credential at all.
  const Case cases[] = {
      {"[]", "decoding stdout: the output is not a JSON object"},
      {"{\"apiVersion\":1,\"status\":{}}",
       "exec plugin is configured to use API version " + v1 + ", plugin returned version "},
      {"{\"apiVersion\":\"" + v1 + "\",\"status\":null}",
       "exec plugin didn't return a status field"},
      {"{\"apiVersion\":\"" + v1 + "\",\"status\":\"x\"}",
       "decoding stdout: status is not an object"},
      {"{\"apiVersion\":\"" + v1 + "\",\"status\":{\"token\":1}}",
       "decoding stdout: status.token is not a string"},
      {"{\"apiVersion\":\"" + v1 + "\",\"status\":{\"token\":\"t\",\"clientKeyData\":true}}",
       "decoding stdout: status.clientKeyData is not a string"},
      {"{\"apiVersion\":\"" + v1 + "\",\"status\":{\"token\":\"t\",\"expirationTimestamp\":5}}",
       "decoding stdout: status.expirationTimestamp is not a string"},
      {"{\"apiVersion\":\"" + v1 + "\",\"status\":{\"clientKeyData\":\"k\"}}",
       "exec plugin returned only certificate or key, not both"},
      {"{\"apiVersion\":\"" + v1 + "\",\"status\":{\"token\":null,\"clientCertificateData\":\"\"}}",
       "exec plugin didn't return a token or cert/key pair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    auto got = kube::ParseExecCredential(v1, c.out);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.want);
  }
  // A certificate and key are enough without a token. The values "c" and "k" are not PEM and are
  // passed on as they stand, so parsing does not look inside them.
  auto both = kube::ParseExecCredential(
      v1, "{\"apiVersion\":\"" + v1 +
              "\",\"status\":{\"clientCertificateData\":\"c\",\"clientKeyData\":\"k\"}}");
  ASSERT_TRUE(both) << both.error().Message();
  EXPECT_EQ(both->certPem, "c");
  EXPECT_EQ(both->keyPem, "k");
  // Without an expirationTimestamp the expiry stays unset, which is different from a time at
  // either end of the clock's range.
  EXPECT_FALSE(both->expiry);
}

}  // namespace
