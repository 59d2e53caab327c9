// `namespaces get` for a kubernetes context, against a fake Supervisor on port 443.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e_fixture.hpp"
#include "support/kubectl.hpp"
#include "support/text_diff.hpp"

namespace e2e {
namespace {

using support::FakeCluster;
using support::FakeNamespace;

// Records for a Supervisor at `host`: two kept (by master host, by first DNS name), two dropped.
std::string replyFor(const std::string& host) {
  return support::WorkloadsReply({
      {"dev", host, 6443, {"other.example"}},
      {"by-second-dns", "10.9.9.9", 6443, {"other.example", host}},
      {"test", "10.9.9.9", 6443, {host, "other.example"}},
      {"elsewhere", "10.9.9.8", 6443, {"other.example"}},
  });
}

struct SupervisorFixture {
  explicit SupervisorFixture(const std::string& address)
      : cluster(address, 443, {.workloadsBody = replyFor(address)}), home(cluster) {
    home.UseSupervisor("https://" + address + ":6443/some/path");
  }
  FakeCluster cluster;
  Home home;
};

TEST(SupervisorGet, PrintsKeptNamespacesInEveryForm) {
  SupervisorFixture f("127.0.0.201");
  auto list = f.home.Run({"get"});
  ASSERT_EQ(list.exitCode, 0) << list.err << list.out;
  EXPECT_EQ(list.out, "You have access to the following namespaces:\n\tdev\n\ttest\n");

  auto table = f.home.Run({"get", "-o", "table"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  auto rows = Lines(table.out);
  ASSERT_GE(rows.size(), 3u) << table.out;
  for (const char* header :
       {"NAME", "MASTER HOST", "CONTROLPLANE APISERVER PORT", "CONTROLPLANE DNS NAMES"}) {
    EXPECT_NE(rows[0].find(header), std::string::npos) << rows[0];
  }
  EXPECT_NE(table.out.find("[other.example]"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("6443"), std::string::npos);
  EXPECT_EQ(table.out.find("elsewhere"), std::string::npos);
  EXPECT_EQ(table.out.find("by-second-dns"), std::string::npos);

  auto json = f.home.Run({"get", "-o", "json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  auto doc = nlohmann::ordered_json::parse(json.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["namespace"], "dev");
  EXPECT_EQ(doc[1]["namespace"], "test");
  EXPECT_EQ(doc[1]["control_plane_api_server_port"], 6443);
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc[0].items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"namespace", "master_host", "control_plane_api_server_port",
                                      "control_plane_DNS_names"}));

  auto yaml = f.home.Run({"get", "-o", "yaml"});
  ASSERT_EQ(yaml.exitCode, 0) << yaml.err;
  EXPECT_NE(yaml.out.find("- namespace: dev\n  master_host: "), std::string::npos) << yaml.out;
  EXPECT_LT(yaml.out.find("control_plane_api_server_port"), yaml.out.find("control_plane_DNS"));

  // The endpoint's port 6443 and path play no part: every request went to :443/xkb/workloads.
  for (const auto& request : f.cluster.Server().Requests()) {
    EXPECT_EQ(request.target, "/xkb/workloads");
  }
  EXPECT_EQ(f.cluster.Server().RequestCount(), 4u);
}

TEST(SupervisorGet, UpperCaseEndpointKeepsNoLowerCaseRecord) {
  // The certificate names "localhost"; the fake listens where that name resolves.
  FakeCluster cluster("127.0.0.1", 443, {.workloadsBody = replyFor("localhost")});
  Home home(cluster);
  home.UseSupervisor("https://LOCALHOST");
  auto got = home.Run({"get"});
  ASSERT_EQ(got.exitCode, 0) << got.err << got.out;
  EXPECT_EQ(got.out, "You have access to the following namespaces:\n");
  EXPECT_EQ(cluster.Server().RequestCount(), 1u);
}

TEST(SupervisorGet, WritesBackOneContextPerNamespaceIdempotently) {
  SupervisorFixture f("127.0.0.202");
  ASSERT_EQ(f.home.Run({"get"}).exitCode, 0);
  const std::string once = support::ReadAll(f.home.Kubeconfig());
  ASSERT_EQ(f.home.Run({"get", "-o", "json"}).exitCode, 0);
  EXPECT_EQ(support::ReadAll(f.home.Kubeconfig()), once);

  if (std::string why = support::KubectlUnusable(20); !why.empty()) GTEST_SKIP() << why;
  auto contexts = support::RunProcess({"kubectl", "config", "get-contexts", "-o", "name",
                                       "--kubeconfig", f.home.Kubeconfig().string()});
  ASSERT_EQ(contexts.exitCode, 0) << contexts.err;
  EXPECT_EQ(contexts.out, "lab\nlab-dev\nlab-test\n");
  auto current = support::RunProcess(
      {"kubectl", "config", "current-context", "--kubeconfig", f.home.Kubeconfig().string()});
  EXPECT_EQ(current.out, "lab\n");
  auto view = support::RunProcess({"kubectl", "config", "view", "--kubeconfig",
                                   f.home.Kubeconfig().string(), "-o",
                                   "jsonpath={.contexts[?(@.name==\"lab-test\")].context}"});
  auto entry = nlohmann::json::parse(view.out);
  EXPECT_EQ(entry["cluster"], "lab-cluster");
  EXPECT_EQ(entry["user"], "lab-user");
  EXPECT_EQ(entry["namespace"], "test");
  EXPECT_FALSE(std::filesystem::exists(f.home.Kubeconfig().string() + ".lock"));
}

TEST(SupervisorGet, ManyNamespacesArePrintedAndWrittenBackWhole) {
  // Enough namespaces for the reply to be decoded in several batches and for the kubeconfig
  // to be written beside the output.
  const int count = 6000;
  const std::string address = "127.0.0.205";
  FakeCluster cluster(
      address, 443,
      {.workloadsBody = support::WorkloadsReply(support::NumberedNamespaces(count, address))});
  Home home(cluster);
  home.UseSupervisor("https://" + address);
  auto got = home.Run({"get", "-o", "json"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  auto doc = nlohmann::json::parse(got.out);
  ASSERT_EQ(doc.size(), std::size_t(count));
  EXPECT_EQ(doc[count - 1]["master_host"], address);

  if (std::string why = support::KubectlUnusable(20); !why.empty()) GTEST_SKIP() << why;
  auto contexts = support::RunProcess({"kubectl", "config", "get-contexts", "-o", "name",
                                       "--kubeconfig", home.Kubeconfig().string()});
  ASSERT_EQ(contexts.exitCode, 0) << contexts.err;
  const auto names = Lines(contexts.out);
  ASSERT_EQ(names.size(), std::size_t(count + 1));
  for (const auto& entry : doc) {
    const std::string name = "lab-" + entry["namespace"].get<std::string>();
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(home.Kubeconfig().string() + ".lock"));
}

TEST(SupervisorGet, FailuresPrintNoResultAndLeaveTheKubeconfigAlone) {
  struct Case {
    const char* name;
    support::ServerResponse reply;
    std::string wantError;
  };
  const Case cases[] = {
      {"401", support::JsonResponse(support::StatusBody(401, "Unauthorized", "Unauthorized"), 401),
       "received non-200 response from server: 401 Unauthorized"},
      {"403", support::JsonResponse("{}", 403),
       "received non-200 response from server: 403 Forbidden"},
      {"500", support::JsonResponse("oops", 500),
       "received non-200 response from server: 500 Internal Server Error"},
      {"503 with a reason of its own",
       {.status = 503, .reason = "Slow Down", .headers = {}, .body = "later"},
       "received non-200 response from server: 503 Slow Down"},
      {"not json", support::JsonResponse("<html>busy</html>"), "decode namespaces: "},
  };
  SupervisorFixture f("127.0.0.203");
  const std::string before = support::ReadAll(f.home.Kubeconfig());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.cluster.Update(
        [&](support::FakeClusterConfig& config) { config.workloadsFailure = c.reply; });
    auto got = f.home.Run({"get", "-o", "json"});
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_NE(got.err.find("Error: "), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(c.wantError), std::string::npos) << got.err;
    // Standard output carries the general logger's error lines and nothing else.
    for (const auto& line : Lines(got.out)) EXPECT_EQ(line.rfind("✖  ", 0), 0u) << line;
    EXPECT_EQ(support::ReadAll(f.home.Kubeconfig()), before);
  }
}

// What a run gives apart from its debug lines: the output lines, the error lines, the exit
// code and the kubeconfig after it. (JSON output ends without a line break, so a debug line may
// follow it on its last line.)
struct Outcome {
  int exitCode = 0;
  std::vector<std::string> out, err;
  std::string kubeconfig;
};

std::vector<std::string> withoutDebugLines(const std::string& text) {
  std::vector<std::string> kept;
  for (std::string& line : Lines(text)) {
    line.erase(std::min(line.find("▶"), line.size()));
    if (!line.empty()) kept.push_back(std::move(line));
  }
  return kept;
}

// The same reply gives the same records and errors at the default verbosity, which drops the
// records the host filter drops while decoding, and at -v 4, which also logs the whole body and
// every decoded record. Errors name an element by its place in the reply, dropped ones counted.
TEST(SupervisorGet, EachReplyGivesTheSameRecordsAndErrorsAtTheDefaultVerbosityAndAtDebug) {
  const std::string host = "127.0.0.209";
  const auto record = [](const std::string& name, const std::string& at) {
    return R"({"namespace":")" + name + R"(","master_host":")" + at + R"("})";
  };
  struct Case {
    std::string name;
    std::string body;
    std::string wantError;  // "" when the run succeeds
  };
  const Case cases[] = {
      {"kept and dropped records", replyFor(host), ""},
      {"null", "null", ""},
      {"bad type in a dropped record after kept ones",
       "[" + record("a", "10.9.9.9") + "," + record("b", host) + ",null," +
           record("c", "10.9.9.8") + R"(,{"namespace":"d","master_host":17}])",
       R"(decode namespaces: element 4: member "master_host": cannot decode number as string)"},
      {"bad type in a kept record",
       "[" + record("a", host) + R"(,{"namespace":"b","master_host":")" + host +
           R"(","control_plane_api_server_port":"6443"}])",
       R"(decode namespaces: element 1: member "control_plane_api_server_port": cannot decode )"
       "string as int64"},
      {"an element that is no object", "[" + record("a", host) + ",7]",
       "decode namespaces: element 1: cannot decode number as a namespace"},
      {"broken JSON after a kept record", "[" + record("a", host) + ",{\"namespace\":}]",
       "decode namespaces: "},
      {"cut short", "[" + record("a", host), "decode namespaces: "},
      {"no list", R"({"namespace":"a"})",
       "decode namespaces: cannot decode object as a list of namespaces"},
  };
  SupervisorFixture f(host);
  const std::string before = support::ReadAll(f.home.Kubeconfig());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.cluster.Update([&](support::FakeClusterConfig& config) {
      config.workloadsFailure = support::JsonResponse(c.body);
    });
    Outcome outcomes[2];
    std::string debugOut;
    for (int debug = 0; debug < 2; ++debug) {
      f.home.Dir().Write(".kube/config", before);
      auto got = f.home.Run(debug ? std::vector<std::string>{"get", "-o", "json", "-v", "4"}
                                  : std::vector<std::string>{"get", "-o", "json"});
      outcomes[debug] = {got.exitCode, withoutDebugLines(got.out), Lines(got.err),
                         support::ReadAll(f.home.Kubeconfig())};
      if (debug) debugOut = got.out;
    }
    EXPECT_EQ(outcomes[0].exitCode, outcomes[1].exitCode);
    EXPECT_EQ(outcomes[0].out, outcomes[1].out);
    EXPECT_EQ(outcomes[0].err, outcomes[1].err);
    EXPECT_TRUE(support::SameText(outcomes[0].kubeconfig, outcomes[1].kubeconfig));
    const Outcome& got = outcomes[0];
    if (c.wantError.empty()) {
      EXPECT_EQ(got.exitCode, 0);
      EXPECT_TRUE(got.err.empty()) << got.err[0];
    } else {
      EXPECT_EQ(got.exitCode, 1);
      EXPECT_TRUE(std::any_of(got.err.begin(), got.err.end(), [&](const std::string& line) {
        return line.starts_with("Error: " + c.wantError);
      }));
      // Nothing printed but the logged error.
      ASSERT_EQ(got.out.size(), 1u);
      EXPECT_TRUE(got.out[0].starts_with("✖  failed to parse namespace response from server: " +
                                         c.wantError))
          << got.out[0];
      EXPECT_EQ(got.kubeconfig, before);
    }
    // The debug run logs the whole body, even when it cannot be decoded.
    EXPECT_NE(debugOut.find("Response from server: " + c.body), std::string::npos) << debugOut;
  }
}

// A 200 reply whose body breaks off: the read failure is the error as it is, logged once.
TEST(SupervisorGet, AReplyCutOffAfterItsStatusLineFailsWithTheReadError) {
  SupervisorFixture f("127.0.0.206");
  f.cluster.Update([](support::FakeClusterConfig& config) {
    config.workloadsFailure = support::ServerResponse{
        .body = support::WorkloadsReply(support::NumberedNamespaces(50, "127.0.0.206")),
        .misbehave = support::Misbehave::kTruncate};
  });
  const std::string before = support::ReadAll(f.home.Kubeconfig());
  auto got = f.home.Run({"get"});
  EXPECT_EQ(got.exitCode, 1);
  const std::string want = "error reading the reply of the server 127.0.0.206:443: unexpected EOF";
  EXPECT_NE(got.err.find("Error: " + want), std::string::npos) << got.err;
  EXPECT_EQ(got.err.find("failed to lookup namespaces"), std::string::npos) << got.err;
  std::size_t logged = 0;
  for (const auto& line : Lines(got.out)) {
    EXPECT_EQ(line.rfind("✖  ", 0), 0u) << line;
    if (line.find(want) != std::string::npos) ++logged;
  }
  EXPECT_EQ(logged, 1u) << got.out;
  EXPECT_EQ(support::ReadAll(f.home.Kubeconfig()), before);
}

// A repeat run reads the kubeconfig twice: once before the request (endpoint, REST
// configuration, the new file) and once under the lock to see whether it changed.
TEST(SupervisorGet, ARepeatRunReadsTheKubeconfigOnceBeforeTheRequestAndOnceUnderTheLock) {
  SupervisorFixture f("127.0.0.207");
  ASSERT_EQ(f.home.Run({"get"}).exitCode, 0);  // the contexts are in the file now
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Closes are watched too: identical events in a row would be merged into one.
  ASSERT_GE(::inotify_add_watch(watch, f.home.Kubeconfig().c_str(), IN_OPEN | IN_CLOSE), 0);
  auto got = f.home.Run({"get"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (int round = 0; round < 100; ++round) {  // bounded: events are queued by now
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_OPEN) ++opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(opens, 2);
}

// Why strace cannot trace a program here, or "" when it can.
std::string straceUnusable() {
  auto probe = support::RunProcess({"strace", "-o", "/dev/null", "true"});
  if (probe.exitCode == 0) return "";
  return "strace cannot trace here (exit " + std::to_string(probe.exitCode) + "): " + probe.err;
}

// The double-quoted strings of an strace line (the path arguments; ours hold no quote).
std::vector<std::string> quoted(const std::string& line) {
  std::vector<std::string> out;
  for (auto open = line.find('"'); open != std::string::npos; open = line.find('"', open)) {
    const auto close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    out.push_back(line.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return out;
}

// A power loss must leave the old kubeconfig or the new one, never an empty file: the new file
// is flushed to disk before it is renamed over the old one, and the lock is removed only after.
// The system calls of a real run show the order.
TEST(SupervisorGet, TheNewKubeconfigIsFlushedBeforeTheRenameAndTheLockGoesLast) {
  if (std::string why = straceUnusable(); !why.empty()) GTEST_SKIP() << why;
  SupervisorFixture f("127.0.0.208");
  const std::filesystem::path trace = f.home.Dir() / "trace";
  // The leak checker of a sanitized build cannot work under a tracer: off for this run only.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string(asan ? asan : "") + ":detect_leaks=0";
  auto got =
      f.home.Run({"get"}, {"env", "ASAN_OPTIONS=" + asanOptions, "strace", "-f", "-y", "-qq", "-s",
                           "4096", "-o", trace.string(), "-e",
                           "trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  const auto lines = Lines(support::ReadAll(trace));
  const std::string kubeconfig = f.home.Kubeconfig().string();
  // The rename that put the new file in place, and the file it came from.
  std::size_t renamed = lines.size();
  std::string temp;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto paths = quoted(lines[i]);
    if (lines[i].find("rename") != std::string::npos && paths.size() == 2 &&
        paths[1] == kubeconfig) {
      ASSERT_EQ(renamed, lines.size()) << "renamed twice:\n" << support::ReadAll(trace);
      renamed = i;
      temp = std::filesystem::path(paths[0]).filename().string();
    }
  }
  ASSERT_LT(renamed, lines.size()) << support::ReadAll(trace);
  ASSERT_FALSE(temp.empty());
  // A flush of the file under its temporary name (the descriptor shown with its path) first.
  bool flushed = false;
  for (std::size_t i = 0; i < renamed; ++i) {
    const bool sync = lines[i].find(" fsync(") != std::string::npos ||
                      lines[i].find(" fdatasync(") != std::string::npos;
    flushed = flushed || (sync && lines[i].find("/" + temp + ">") != std::string::npos);
  }
  EXPECT_TRUE(flushed) << support::ReadAll(trace);
  // The lock file is removed once, after the rename.
  std::vector<std::size_t> unlocked;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto paths = quoted(lines[i]);
    if (lines[i].find("unlink") != std::string::npos && !paths.empty() &&
        paths.back() == kubeconfig + ".lock") {
      unlocked.push_back(i);
    }
  }
  ASSERT_EQ(unlocked.size(), 1u) << support::ReadAll(trace);
  EXPECT_GT(unlocked[0], renamed) << support::ReadAll(trace);
}

// Output that cannot be written fails the run with the cause; a reader that stops early (as
// `head` does) is no failure, and the contexts are still written.
TEST(SupervisorGet, LostOutputFailsTheRunButAClosedPipeDoesNot) {
  // Far more output than a pipe holds, so the writes after the reader has gone fail.
  const std::string address = "127.0.0.231";
  const auto namespaces = support::NumberedNamespaces(3000, address);
  FakeCluster cluster(address, 443, {.workloadsBody = support::WorkloadsReply(namespaces)});
  Home home(cluster);
  home.UseSupervisor("https://" + address);

  auto piped =
      home.RunInShell({"get", "-o", "json"}, "| head -c 1 >/dev/null; exit ${PIPESTATUS[0]}");
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  const std::string written = support::ReadAll(home.Kubeconfig());
  for (const auto& ns : {namespaces.front(), namespaces.back()}) {
    EXPECT_NE(written.find("name: lab-" + ns.name + "\n"), std::string::npos) << ns.name;
  }
  EXPECT_FALSE(std::filesystem::exists(home.Kubeconfig().string() + ".lock"));

  for (const char* format : {"json", "table"}) {
    SCOPED_TRACE(format);
    auto full = home.RunInShell({"get", "-o", format}, "> /dev/full");
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "Error: write /dev/stdout: no space left on device\n");
  }
}

TEST(SupervisorGet, VerboseShowsDebugLinesButNeverTheToken) {
  SupervisorFixture f("127.0.0.204");
  auto got = f.home.Run({"get", "-v", "4"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  const auto lines = Lines(got.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "▶  Log level: 4");
  for (const char* want :
       {"▶  Looking up namespaces for current user",
        "▶  Response from server: [{\"namespace\":\"dev\"",
        "▶  Processed response from server: [{Namespace:dev MasterHost:127.0.0.204",
        "▶  Namespace test: Host 127.0.0.204 matches",
        "▶  Writing back namespaces to kubeconfig"}) {
    EXPECT_NE(got.out.find(want), std::string::npos) << want << "\n" << got.out;
  }
  EXPECT_EQ(got.out.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(got.err.find("s3cr3t"), std::string::npos);

  auto quiet = f.home.Run({"get"});
  EXPECT_EQ(quiet.out.find("▶"), std::string::npos) << quiet.out;
}

}  // namespace
}  // namespace e2e
