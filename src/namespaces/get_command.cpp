#include "namespaces/get_command.hpp"

#include <malloc.h>

#include "base/build_info.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"
#include "kube/rest/transport.hpp"
#include "namespaces/real_getter.hpp"
#include "runtime/log/levelled_logger.hpp"
#include "runtime/log/logger.hpp"
#include "runtime/output/colorizer.hpp"
#include "runtime/plugin/plugin.hpp"
#include "runtime/plugin/quote.hpp"

namespace namespaces {
namespace {

constexpr std::string_view kFerrowKey = "isFerrowEndpoint";

// Whether the context talks to a Ferrow (Supervisor) endpoint. The configuration is outside
// input: a missing entry or a value of another type is an error naming the context.
base::Result<bool> isFerrowEndpoint(const runtime::Context& context) {
  const std::string where = "context " + runtime::quote(context.Name);
  auto found = context.AdditionalMetadata.find(std::string(kFerrowKey));
  if (found == context.AdditionalMetadata.end()) {
    return base::Fail(where + " has no \"isFerrowEndpoint\" entry in its additionalMetadata");
  }
  std::optional<bool> value = found->second.AsBool();
  if (!value) {
    return base::Fail(where + ": additionalMetadata \"isFerrowEndpoint\" must be a boolean");
  }
  return *value;
}

// The server of the cluster that kubeconfig context `name` names, or "" when either is missing.
std::string serverOf(const kube::Kubeconfig& config, const std::string& name) {
  auto context = config.contexts.find(name);
  if (context == config.contexts.end()) return "";
  auto cluster = config.clusters.find(context->second.cluster);
  if (cluster == config.clusters.end()) return "";
  return cluster->second.server;
}

}  // namespace

getOptions& getSettings() {
  static getOptions settings;
  return settings;
}

base::Error checkOutputFormat(std::string_view format) {
  if (format.empty() || format == "table" || format == "yaml" || format == "json") return {};
  return base::Error("unable to match a printer suitable for the output format \"" +
                     std::string(format) + "\", allowed formats are: yaml, json, table");
}

base::Error namespaceGetter::getNamespaces(cli::Command& cmd,
                                           const std::vector<std::string>&) const {
  // Both lookups send requests: the HTTP library loads while the configuration is read.
  kube::PreloadCurlTransport();
  runtime::LevelledLogger& log = runtime::GeneralLogger();
  const std::int64_t level = getSettings().verbosity;
  log.SetLevel(level);
  log.Debugf("Log level: %d", {level});
  kube::SetKubeconfigLockDebugLog(
      [](const std::string& line) { runtime::GeneralLogger().Debug(line); });

  std::ostream& out = cmd.OutOrStdout();
  auto kubernetes = getter_->getCurrentContext(std::string(runtime::kContextTypeKubernetes));
  if (kubernetes && *kubernetes) return supervisorNamespaces(**kubernetes, out);

  auto orbal = getter_->getCurrentContext(std::string(runtime::kContextTypeOrbal));
  if (!orbal) return orbal.error();
  if (*orbal && (*orbal)->ContextType == runtime::kContextTypeOrbal) {
    return getter_->refreshZARNANamespaces(**orbal, out);
  }
  return {};
}

base::Error namespaceGetter::supervisorNamespaces(runtime::Context& context,
                                                  std::ostream& out) const {
  auto ferrow = isFerrowEndpoint(context);
  if (!ferrow) return ferrow.error();
  if (!*ferrow) {
    return base::Error(
        "it seems you're trying to log in with a Krelso SSO user which is not supported by the "
        "namespaces plugin yet");
  }
  if (!context.ClusterOpts) {
    return base::Error("context " + runtime::quote(context.Name) +
                       " has no clusterOpts: a kubeconfig path is needed");
  }
  runtime::ClusterServer& cluster = *context.ClusterOpts;
  auto kubeconfig = kube::LoadKubeconfigFile(cluster.Path);
  if (!kubeconfig) {
    return base::Error("failed to read kube config from " + cluster.Path +
                       ". Err: " + kubeconfig.error().Message());
  }
  if (cluster.Endpoint.empty()) {
    cluster.Endpoint = serverOf(*kubeconfig, cluster.Context);
    runtime::GeneralLogger().Debugf("Using endpoint: %s", {cluster.Endpoint});
  }
  return getter_->refreshXKBSupervisorNamespaces(context, "443", out);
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

std::unique_ptr<cli::Command> NewGetCommand(std::shared_ptr<getter> source) {
  const std::string help = "Get namespaces for a Krelso Supervisor";
  auto cmd = cli::Command::New({
      .use = "get",
      .shortHelp = help,
      .longHelp = help,
      .example = "\n\tzarn namespaces get\n\t",
      .persistentPreRun = [](cli::Command&, const std::vector<std::string>&) {
        return checkOutputFormat(getSettings().outputFormat);
      },
      .run = [run = namespaceGetter(std::move(source))](
                 cli::Command& c, const std::vector<std::string>& args) {
        return run.getNamespaces(c, args);
      },
  });
  getOptions& settings = getSettings();
  cmd->PersistentFlags().Int32Var(&settings.verbosity, "verbose", "v", 3,
                                  "Number for the log level verbosity(0-9)");
  cmd->Flags().StringVar(&settings.outputFormat, "output", "o", "",
                         "Output format (yaml|json|table)");
  return cmd;
}

int Main() {
  // The few threads of a lookup (receiving, decoding, writing the kubeconfig) share one heap,
  // and blocks of up to 64 MB come from it and stay in it when freed: memory freed once is
  // reused instead of fresh memory being mapped (and faulted in page by page) again.
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Start-up order: logging, then the colouriser, then the commands.
  runtime::InitLogging();
  runtime::NewColorizer();
  auto getCmd = NewGetCommand(std::make_shared<realGetter>());
  auto plugin = runtime::NewPlugin(NewDescriptor());
  if (!plugin) runtime::Fatal(plugin.error(), "");
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(std::move(getCmd));
  (*plugin)->AddCommands(std::move(commands));
  return (*plugin)->Execute() ? 1 : 0;
}

}  // namespace namespaces
