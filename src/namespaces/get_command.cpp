/*
 * Decides which active context `get` serves and passes it to the Supervisor lookup or the project
 * listing. Flag parsing writes into one process-wide settings object, and the format check, the
 * run hook and the production lookups read it afterwards, so the flags have to be parsed before
 * these run. A kubernetes context is tried first, and its kubeconfig is loaded here and handed on;
 * an orbal context is the second choice. Failures travel back as return values, and an empty error
 * means success.
 */
#include "namespaces/get_command.hpp"

#include "base/build_info.hpp"
#include "base/text_escape.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"
#include "namespaces/project_listing.hpp"
#include "namespaces/supervisor_lookup.hpp"
#include "runtime/config/store.hpp"
#include "runtime/log/levelled_logger.hpp"
#include "runtime/log/logger.hpp"

namespace namespaces {
namespace {

// The messages in isFerrowEndpoint spell this key out again, so a change here has to be made there
// too.
constexpr std::string_view kFerrowKey = "isFerrowEndpoint";

// Whether the context talks to a Ferrow (Supervisor) endpoint. The configuration is outside
// input: a missing entry or a value of another type is an error naming the context.
base::Result<bool> isFerrowEndpoint(const runtime::Context& context) {
  const std::string where = "context " + base::Quote(context.Name, base::kQuotePrintable);
  auto found = context.AdditionalMetadata.find(std::string(kFerrowKey));
  if (found == context.AdditionalMetadata.end()) {
    return base::Fail(where + " has no \"isFerrowEndpoint\" entry in its additionalMetadata");
  }
  // An empty optional means the entry is not a boolean. A stored false still holds a value, so it
  // passes the test below and comes back as a successful false.
  std::optional<bool> value = found->second.AsBool();
  if (!value) {
    return base::Fail(where + ": additionalMetadata \"isFerrowEndpoint\" must be a boolean");
  }
  return *value;
}

// The server of the cluster that kubeconfig context `name` names, or "" when either is missing.
std::string serverOf(const kube::Kubeconfig& config, const std::string& name) {
  // Two steps lead to the server: the context gives a cluster name, and that name is looked up
  // among the clusters. With context "sup" naming cluster "c1", the result is the server of "c1".
  const auto context = config.contexts.Find(name);
  if (!context) return "";
  auto cluster = config.clusters.find(std::string(context->cluster));
  if (cluster == config.clusters.end()) return "";
  return cluster->second.server;
}

}  // namespace

// The object is built on the first call and lives until the program ends. NewGetCommand binds
// flags to the addresses of its members, so it must stay one object that never moves.
GetOptions& getSettings() {
  static GetOptions settings;
  return settings;
}

// The comparison is exact, so "JSON" is refused. The empty format has to pass because it is the
// default of the output flag.
base::Error checkOutputFormat(std::string_view format) {
  if (format.empty() || format == "table" || format == "yaml" || format == "json") return {};
  return base::Error("unable to match a printer suitable for the output format \"" +
                     std::string(format) + "\", allowed formats are: yaml, json, table");
}

namespace {

// Each step returns on failure before the next begins, so a context that cannot be served never
// reaches the kubeconfig read or the request.
base::Error supervisorNamespaces(const Lookups& lookups, runtime::Context& context,
                                 std::ostream& out, std::ostream& err) {
  auto ferrow = isFerrowEndpoint(context);
  if (!ferrow) return ferrow.error();
  // The test above is about a failed read of the entry; this one is about an entry that was read
  // and says false.
  if (!*ferrow) {
    return base::Error(
        "it seems you're trying to log in with a Krelso SSO user which is not supported by the "
        "namespaces plugin yet");
  }
  auto target = SupervisorTargetOf(context);
  if (!target) return target.error();
  // The one read of the kubeconfig before the request: it serves the endpoint, the REST
  // configuration and the write-back, which compares these bytes with the file's under the lock.
  auto kubeconfig = kube::ReadKubeconfigFile(target->kubeconfig);
  if (!kubeconfig) {
    return base::Error("failed to read kube config from " + target->kubeconfig +
                       ". Err: " + kubeconfig.error().Message());
  }
  // An endpoint already in the target wins; the kubeconfig is consulted just for an empty one.
  // When serverOf finds nothing, the endpoint stays empty and the lookup receives it like that.
  if (target->endpoint.empty()) {
    // Kept in the context too (in memory only), where the rest of the run may look for it.
    target->endpoint = context.ClusterOpts->Endpoint =
        serverOf(kubeconfig->document, target->management);
    runtime::GeneralLogger().Debugf("Using endpoint: %s", {target->endpoint});
  }
  return lookups.supervisor(context, *target, *kubeconfig, "443", out, err);
}

}  // namespace

// The functions call getSettings() when they run, not when they are built. NewGetCommand's default
// argument builds them before any flag is parsed, so copying the settings here would freeze the
// defaults.
Lookups ProductionLookups() {
  return {
      .currentContext =
          [](const runtime::ContextType& type) { return runtime::GetActiveContext(type); },
      .projects =
          [](runtime::Context& context, std::ostream& out) {
            return RefreshZARNANamespaces(context, out, getSettings().outputFormat);
          },
      .supervisor =
          [](runtime::Context&, const SupervisorTarget& target,
             const kube::KubeconfigFile& kubeconfig, std::string_view port, std::ostream& out,
             std::ostream& err) {
            const GetOptions& settings = getSettings();
            return RefreshXKBSupervisorNamespaces(
                target, kubeconfig, port, out, settings.outputFormat,
                {.reconcile = settings.reconcile, .dryRun = settings.dryRun, .summary = &err});
          },
  };
}

base::Error getNamespaces(const Lookups& lookups, cli::Command& cmd) {
  runtime::LevelledLogger& log = runtime::GeneralLogger();
  // The level is applied before anything else so that the debug lines of the steps below already
  // follow the verbose flag.
  const std::int64_t level = getSettings().verbosity;
  log.SetLevel(level);
  log.Debugf("Log level: %d", {level});
  // Nothing here removes this hook again, so it fetches the logger itself instead of capturing the
  // local reference. It is set before the lookups, which may take the kubeconfig lock.
  kube::SetKubeconfigLockDebugLog(
      [](const std::string& line) { runtime::GeneralLogger().Debug(line); });

  std::ostream& out = cmd.OutOrStdout();
  auto kubernetes = lookups.currentContext(std::string(runtime::kContextTypeKubernetes));
  // A failed kubernetes lookup and a null context are treated alike: both move on to the orbal
  // context, and the failure is not returned. The shared pointer keeps the context alive while
  // supervisorNamespaces writes the endpoint into it.
  if (kubernetes && *kubernetes) {
    return supervisorNamespaces(lookups, **kubernetes, out, cmd.ErrOrStderr());
  }

  auto orbal = lookups.currentContext(std::string(runtime::kContextTypeOrbal));
  // Unlike the lookup above, a failure here ends the command, since there is no further context
  // type to try.
  if (!orbal) return orbal.error();
  if (*orbal && (*orbal)->ContextType == runtime::kContextTypeOrbal) {
    return lookups.projects(**orbal, out);
  }
  // With no context of either type the command succeeds and prints nothing.
  return {};
}

std::shared_ptr<runtime::PluginDescriptor> NewDescriptor() {
  return std::make_shared<runtime::PluginDescriptor>(runtime::PluginDescriptor{
      .Name = "namespaces",
      .Description = "discover krelso supervisor namespaces you have access to",
      .Version = base::build::kVersion,
      .BuildSHA = base::build::kBuildSHA,
      .Group = "Manage",
  });
}

// The lookups move into the run hook, so the command owns them for as long as it lives.
std::unique_ptr<cli::Command> NewGetCommand(Lookups lookups) {
  const std::string help = "Get namespaces for a Krelso Supervisor";
  auto cmd = cli::Command::New({
      .use = "get",
      .shortHelp = help,
      .longHelp = help,
      .example = "\n\tzarn namespaces get\n\t",
      .persistentPreRun =
          [](cli::Command&, const std::vector<std::string>&) {
            // Refusing the format in the hook before the run keeps a mistyped value from costing a
            // kubeconfig read or a request.
            return checkOutputFormat(getSettings().outputFormat);
          },
      .run = [lookups = std::move(lookups)](
                 cli::Command& c,
                 const std::vector<std::string>&) { return getNamespaces(lookups, c); },
  });
  // The flags write straight into this object. The defaults given below repeat the initial values
  // in GetOptions, so the two have to be changed together.
  GetOptions& settings = getSettings();
  cmd->PersistentFlags().Int32Var(&settings.verbosity, "verbose", "v", 3,
                                  "Number for the log level verbosity(0-9)");
  cmd->Flags().StringVar(&settings.outputFormat, "output", "o", "",
                         "Output format (yaml|json|table)");
  cmd->Flags().BoolVar(&settings.reconcile, "reconcile", "", false,
                       "Also remove this context's kubeconfig contexts for namespaces no longer "
                       "listed");
  cmd->Flags().BoolVar(&settings.dryRun, "dry-run", "", false,
                       "Show what would change in the kubeconfig without writing it");
  // Shells complete the output formats, and offer no file names for either flag.
  (void)cmd->RegisterFlagCompletion("output", cli::FixedCompletions({"json", "table", "yaml"}));
  (void)cmd->RegisterFlagCompletion("verbose", cli::FixedCompletions({}));
  return cmd;
}

}  // namespace namespaces
