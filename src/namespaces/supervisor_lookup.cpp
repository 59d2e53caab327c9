#include "namespaces/supervisor_lookup.hpp"

#include <system_error>
#include <thread>

#include "kube/rest/http_client.hpp"
#include "kube/rest/rest_config.hpp"
#include "namespaces/background_decoder.hpp"
#include "namespaces/host_filter.hpp"
#include "namespaces/kubeconfig_writeback.hpp"
#include "namespaces/namespace_display.hpp"
#include "namespaces/namespace_getter.hpp"
#include "namespaces/namespace_parser.hpp"
#include "runtime/log/levelled_logger.hpp"

namespace namespaces {
namespace {

// From this many namespaces on, the kubeconfig is written while the output is printed.
constexpr std::size_t kParallelWriteBack = 2000;

bool debugEnabled() {
  return runtime::GeneralLogger().Level() >= runtime::LevelledLogger::kDebugLevel;
}

// Asks the Supervisor and decodes its reply; only the records stay in memory.
base::Result<std::vector<KrelsoSupervisorNamespace>> lookUp(const runtime::Context& context,
                                                            const std::string& port) {
  auto& log = runtime::GeneralLogger();
  auto config = kube::RestConfigFromKubeconfig(context.ClusterOpts->Path);
  if (!config) {
    log.Errorf("failed to get REST config: %+v", {config.error()});
    return base::Fail(config.error());
  }
  auto client = kube::HttpClient::New(*config);
  if (!client) {
    log.Errorf("failed to build HTTP client: %+v", {client.error()});
    return base::Fail(client.error());
  }
  log.Debug("Looking up namespaces for current user");
  auto getter = NewNamespaceGetter(**client);
  base::Result<std::vector<KrelsoSupervisorNamespace>> records;
  if (debugEnabled()) {
    // The debug log shows the reply as it came, so it is kept whole.
    auto body = getter->GetNamespaces(context, &port);
    if (!body) {
      log.Errorf("failed to look up namespaces: %+v", {body.error()});
      return base::Fail(body.error());
    }
    log.Debugf("Response from server: %s", {*body});
    records = NewNamespaceParser()->ParseNamespaces(*body);
  } else {
    // Decoded as it arrives, beside the receiving: a reply of 100,000 namespaces (17 MB) is
    // never held whole.
    BackgroundDecoder decoder;
    base::Error decodeError;
    const kube::SizeSink expect = [&](std::uint64_t bytes) { decoder.ExpectBytes(bytes); };
    auto error = getter->StreamNamespaces(
        context, &port,
        [&](std::string_view chunk) {
          decodeError = decoder.Feed(chunk);
          return decodeError;
        },
        &expect);
    if (error && !decodeError) {
      log.Errorf("failed to look up namespaces: %+v", {error});
      return base::Fail(error);
    }
    records = decodeError ? base::Fail(decodeError) : decoder.Finish();
  }
  if (!records) {
    log.Errorf("failed to parse namespace response from server: %+v", {records.error()});
    return base::Fail(records.error());
  }
  if (debugEnabled()) {
    log.Debugf("Processed response from server: %+v", {FormatNamespaces(*records)});
  }
  return records;
}

}  // namespace

base::Error RefreshXKBSupervisorNamespaces(runtime::Context& context, std::string_view port,
                                           std::ostream& out, std::string_view outputFormat) {
  if (!context.ClusterOpts) {
    return base::Error("context \"" + context.Name +
                       "\" has no cluster options: a kubeconfig path is needed to look up "
                       "its namespaces");
  }
  const std::string portText(port);
  auto records = lookUp(context, portText);
  if (!records) return records.error();
  auto kept = GetFilteredNamespaces(context, std::move(*records));
  auto display = [&] {
    if (outputFormat.empty()) {
      printNamespaceList(out, kept);
    } else {
      displayNamespaces(outputFormat, out, kept);
    }
    out.flush();
  };
  if (debugEnabled() || kept.size() < kParallelWriteBack) {
    display();
    return UpdateKubeConfigForServer(context, kept);
  }
  // With many namespaces, writing the kubeconfig (tens of MB to make and flush to disk) runs
  // beside printing them: both only read the records, and the output is the same. Debug runs
  // stay in order so that their log lines do too.
  base::Error writeBack;
  std::thread writer;
  try {
    writer = std::thread([&] { writeBack = UpdateKubeConfigForServer(context, kept); });
  } catch (const std::system_error&) {
    display();  // no thread to be had: one after the other
    return UpdateKubeConfigForServer(context, kept);
  }
  display();
  writer.join();
  return writeBack;
}

}  // namespace namespaces
