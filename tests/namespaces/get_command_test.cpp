/*
 * Runs the `get` command in-process with its lookups replaced by fakes, and checks which listing
 * it picks, which endpoint it resolves and how it fails. A test fills the fake with canned
 * contexts, runGet executes a fresh command over it, and the test then reads the captured streams
 * and the fake's record of calls. The command asks for the "kubernetes" context first and turns to
 * "orbal" when that query fails; a kubernetes context that is found but unusable ends the run
 * instead. The general logger is shared with the command, so runGet redirects it for the run and
 * puts it back afterwards.
 */
#include "namespaces/get_command.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "namespaces/supervisor_writeback.hpp"
#include "runtime/log/levelled_logger.hpp"
#include "support/temp_dir.hpp"

namespace namespaces {
namespace {

using ContextPtr = std::shared_ptr<runtime::Context>;

// Lookups answering from canned contexts and recording what the run hook asked for.
struct fakeLookups {
  // Keyed by the type asked for, not by the context's own ContextType, so a test can make a query
  // answer with a context of another type. A type with no entry answers with an error.
  std::map<std::string, base::Result<ContextPtr>> contexts;
  // Returned by both listing lookups after they have printed; the default value means success.
  base::Error refreshResult;
  // One entry per lookup in call order: "context <type>", "orbal <name>" or "supervisor <name>
  // <port>".
  std::vector<std::string> calls;
  // Also empty when the supervisor lookup never ran, so a test expecting "" needs other proof that
  // it did.
  std::string endpointSeen;
  std::size_t kubeconfigContexts = 0;  // contexts of the kubeconfig the Supervisor lookup got

  // The lambdas capture `this`, so the fake must outlive the command built from them.
  Lookups bind() {
    return {
        .currentContext = [this](const runtime::ContextType& type) -> base::Result<ContextPtr> {
          calls.push_back("context " + type);
          auto found = contexts.find(type);
          if (found == contexts.end()) {
            return base::Fail("no current context set for type \"" + type + "\"");
          }
          return found->second;
        },
        .projects =
            [this](runtime::Context& context, std::ostream& out) {
              calls.push_back("orbal " + context.Name);
              out << "orbal listing\n";
              return refreshResult;
            },
        .supervisor =
            [this](runtime::Context& context, const SupervisorTarget& target,
                   const kube::KubeconfigFile& kubeconfig, std::string_view port, std::ostream& out,
                   std::ostream&) {
              calls.push_back("supervisor " + context.Name + " " + std::string(port));
              // The endpoint the run resolved, in the target and in the context alike.
              endpointSeen = target.endpoint;
              EXPECT_EQ(context.ClusterOpts->Endpoint, target.endpoint);
              kubeconfigContexts = kubeconfig.document.contexts.size();
              out << "supervisor listing\n";
              return refreshResult;
            },
    };
  }
};

// The server here is the endpoint expected when a context sets none, and the token is the text
// that must not turn up in the log.
constexpr const char* kKubeconfig = R"(apiVersion: v1
kind: Config
clusters:
- name: sv
  cluster:
    server: https://sv.example:6443
contexts:
- name: sv-ctx
  context:
    cluster: sv
    user: u
users:
- name: u
  user:
    token: secret
)";

// An empty `endpoint` leaves the run to take it from the kubeconfig. `ferrow` is a metadata value
// rather than a bool so that tests can pass a wrongly typed one, and nullopt leaves the entry out
// altogether.
ContextPtr kubernetesContext(
    const std::string& kubeconfigPath, std::string endpoint = "",
    std::optional<runtime::MetadataValue> ferrow = runtime::MetadataValue(true)) {
  auto context = std::make_shared<runtime::Context>();
  context->Name = "kube";
  context->ContextType = "kubernetes";
  context->ClusterOpts = runtime::ClusterServer{
      .Endpoint = std::move(endpoint), .Path = kubeconfigPath, .Context = "sv-ctx"};
  if (ferrow) context->AdditionalMetadata["isFerrowEndpoint"] = *ferrow;
  return context;
}

ContextPtr otherContext(std::string name, std::string type) {
  auto context = std::make_shared<runtime::Context>();
  context->Name = std::move(name);
  context->ContextType = std::move(type);
  return context;
}

struct GetRun {
  base::Error error;
  std::string out;  // command output
  std::string err;  // framework error output
  std::string log;  // general logger
};

// Runs a fresh `get` command over `fake` with `args`.
GetRun runGet(fakeLookups& fake, std::vector<std::string> args = {}) {
  std::ostringstream out, err, log;
  runtime::LevelledLogger& logger = runtime::GeneralLogger();
  logger.SetOutput(&log);
  // Styling is off so that tests can compare the log text exactly.
  logger.SetStylingHook([] { return false; });
  auto cmd = NewGetCommand(fake.bind());
  cmd->SetOut(&out);
  cmd->SetErr(&err);
  cmd->SetArgs(std::move(args));
  // Braced initialisers are evaluated left to right, so Execute has finished before the three
  // streams are read. Moving `error` below them would capture empty text.
  GetRun run{.error = cmd->Execute(), .out = out.str(), .err = err.str(), .log = log.str()};
  // `log` dies when this function returns, so the logger must let go of it first.
  logger.SetOutput(nullptr);
  logger.SetStylingHook({});
  return run;
}

class GetNamespaces : public ::testing::Test {
 protected:
  // Declared before `kubeconfig`, whose initialiser writes into this directory.
  support::TempDir dir;
  std::string kubeconfig = dir.Write("kubeconfig", kKubeconfig).string();
  fakeLookups fake;
};

// Both contexts exist, yet the orbal one is not even queried. The endpoint set in the context
// beats the kubeconfig's sv.example, and positional arguments do not make the command fail.
TEST_F(GetNamespaces, KubernetesContextWinsOverOrbal) {
  fake.contexts.emplace("kubernetes", kubernetesContext(kubeconfig, "https://set.example:6443"));
  fake.contexts.emplace("orbal", otherContext("tp", "orbal"));
  auto run = runGet(fake, {"positional", "args"});
  EXPECT_TRUE(run.error.Ok()) << run.error.Message();
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"context kubernetes", "supervisor kube 443"}));
  EXPECT_EQ(fake.endpointSeen, "https://set.example:6443");
  EXPECT_EQ(fake.kubeconfigContexts, 1u);  // the lookup gets the kubeconfig already loaded
  EXPECT_EQ(run.out, "supervisor listing\n");
  EXPECT_EQ(run.log, "");  // default level 3 hides debug messages
}

TEST_F(GetNamespaces, EmptyEndpointComesFromTheKubeconfigAndIsLoggedAtLevelFour) {
  fake.contexts.emplace("kubernetes", kubernetesContext(kubeconfig));
  auto run = runGet(fake, {"-v", "4"});
  EXPECT_TRUE(run.error.Ok()) << run.error.Message();
  EXPECT_EQ(fake.endpointSeen, "https://sv.example:6443");
  EXPECT_EQ(run.log, "▶  Log level: 4\n▶  Using endpoint: https://sv.example:6443\n");
  EXPECT_EQ(run.log.find("secret"), std::string::npos);
}

// A context name that the kubeconfig lacks is not an error of its own: the lookup still runs, with
// an empty endpoint.
TEST_F(GetNamespaces, UnknownKubeconfigContextLeavesEndpointEmpty) {
  auto context = kubernetesContext(kubeconfig);
  context->ClusterOpts->Context = "missing";
  fake.contexts.emplace("kubernetes", context);
  // Seeing this error come back proves that the lookup ran, which the empty endpointSeen alone
  // would not.
  fake.refreshResult = base::Error("lookup failed");
  auto run = runGet(fake);
  EXPECT_EQ(run.error.Message(), "lookup failed");
  EXPECT_EQ(fake.endpointSeen, "");
}

// The failed kubernetes query is not reported; it just moves the run on to orbal. An error from
// the listing itself is returned and also printed, followed by the usage text.
TEST_F(GetNamespaces, OrbalPathWhenThereIsNoKubernetesContext) {
  fake.contexts.emplace("orbal", otherContext("tp", "orbal"));
  fake.refreshResult = base::Error("listing failed");
  auto run = runGet(fake);
  EXPECT_EQ(run.error.Message(), "listing failed");
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"context kubernetes", "context orbal", "orbal tp"}));
  EXPECT_TRUE(run.err.starts_with("Error: listing failed\nUsage:\n")) << run.err;
}

// With no contexts at all both queries fail, and the error that surfaces is that of the second.
TEST_F(GetNamespaces, OrbalQueryErrorIsReported) {
  auto run = runGet(fake);
  EXPECT_EQ(run.error.Message(), "no current context set for type \"orbal\"");
}

// The orbal query succeeds but hands back a context whose own type is "kubernetes". The run then
// calls neither listing, prints nothing and reports no error.
TEST_F(GetNamespaces, OrbalQueryReturningAnotherTypeSucceedsSilently) {
  fake.contexts.emplace("orbal", otherContext("odd", "kubernetes"));
  auto run = runGet(fake);
  EXPECT_TRUE(run.error.Ok()) << run.error.Message();
  EXPECT_EQ(run.out + run.err + run.log, "");
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"context kubernetes", "context orbal"}));
}

TEST_F(GetNamespaces, KubernetesContextProblemsAreClearErrors) {
  struct Case {
    std::string name;
    ContextPtr context;
    std::string want;
  };
  auto noCluster = kubernetesContext(kubeconfig);
  // The helper always fills in clusterOpts, so the case without them has to remove them
  // afterwards.
  noCluster->ClusterOpts.reset();
  const std::string missing = (dir / "missing").string();
  // Each case fails after the kubernetes query and before any listing, without falling back to
  // orbal. The last one shows that the kubeconfig is read even when the context already has an
  // endpoint.
  const Case cases[] = {
      {"not a Ferrow endpoint", kubernetesContext(kubeconfig, "", runtime::MetadataValue(false)),
       "it seems you're trying to log in with a Krelso SSO user which is not supported by the "
       "namespaces plugin yet"},
      {"no metadata entry", kubernetesContext(kubeconfig, "", std::nullopt),
       "context \"kube\" has no \"isFerrowEndpoint\" entry in its additionalMetadata"},
      {"string instead of boolean",
       kubernetesContext(kubeconfig, "", runtime::MetadataValue("true")),
       "context \"kube\": additionalMetadata \"isFerrowEndpoint\" must be a boolean"},
      {"no cluster options", noCluster,
       "context \"kube\" has no clusterOpts: a kubeconfig path is needed"},
      {"kubeconfig missing although endpoint set", kubernetesContext(missing, "https://x"),
       "failed to read kube config from " + missing + ". Err: open " + missing +
           ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case: emplace would keep the first case's context, and the calls would
    // pile up.
    fakeLookups fresh;
    fresh.contexts.emplace("kubernetes", c.context);
    auto run = runGet(fresh);
    EXPECT_EQ(run.error.Message(), c.want);
    EXPECT_EQ(fresh.calls, std::vector<std::string>{"context kubernetes"});
  }
}

// The match is on the whole string, with case and spaces counting: "JSON" and " yaml" are refused,
// and so is "listtable" although it ends in a valid name. The empty string is accepted too.
TEST(CheckOutputFormat, AcceptsTheFourFormatsExactly) {
  for (std::string_view ok : {"", "table", "yaml", "json"}) EXPECT_TRUE(checkOutputFormat(ok).Ok());
  for (std::string_view bad : {"xml", "JSON", "Table", " yaml", "listtable"}) {
    EXPECT_EQ(checkOutputFormat(bad).Message(),
              "unable to match a printer suitable for the output format \"" + std::string(bad) +
                  "\", allowed formats are: yaml, json, table");
  }
}

// The format is checked before any context is queried, hence the empty call record.
TEST_F(GetNamespaces, BadOutputFormatStopsBeforeTheRunHook) {
  auto run = runGet(fake, {"-o", "xml"});
  EXPECT_EQ(run.error.Message(),
            "unable to match a printer suitable for the output format \"xml\", allowed formats "
            "are: yaml, json, table");
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
}  // namespace namespaces
