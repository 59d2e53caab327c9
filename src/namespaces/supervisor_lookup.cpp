#include "namespaces/supervisor_lookup.hpp"

#include "base/url.hpp"
#include "namespaces/supervisor_display.hpp"
#include "namespaces/supervisor_filter.hpp"
#include "namespaces/supervisor_reply.hpp"
#include "namespaces/supervisor_writeback.hpp"
#include "runtime/log/levelled_logger.hpp"

namespace namespaces {
namespace {

bool debugEnabled() {
  return runtime::GeneralLogger().Level() >= runtime::LevelledLogger::kDebugLevel;
}

// Asks the Supervisor and decodes its reply as it arrives: a reply of 100,000 namespaces
// (17 MB) is never held whole, only the records the host filter keeps (GetFilteredNamespaces),
// held compactly. Debug runs keep the body, which the log shows, and filter it after.
base::Result<NamespaceList> lookUp(const runtime::Context& context,
                                   const kube::Kubeconfig& kubeconfig, std::string_view port) {
  auto& log = runtime::GeneralLogger();
  auto config = kube::RestConfigFromKubeconfig(kubeconfig);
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
  const bool debug = debugEnabled();
  std::string body;
  NamespaceStreamDecoder decoder;
  // The records the host filter will drop are dropped as they arrive (debug runs decode the
  // kept body, whose filter logs each kept record).
  if (auto url = base::ParseUrl(context.ClusterOpts->Endpoint); url && !debug) {
    decoder.KeepOnly(url->host);
  }
  base::Error decodeError;
  auto error = NamespaceGetter(**client).GetNamespaces(
      context, port,
      [&](std::string_view chunk) {
        if (debug) return body.append(chunk), base::Error();
        decodeError = decoder.Feed(chunk);
        return decodeError;
      },
      [&](std::uint64_t bytes) { decoder.ExpectBytes(bytes); });
  if (error && !decodeError) {
    log.Errorf("failed to look up namespaces: %+v", {error});
    return base::Fail(error);
  }
  if (!debug && !decodeError) {
    // A reply came, so the endpoint's host parsed (the request is made to it) and the decoder
    // kept what the host filter keeps.
    auto kept = decoder.FinishList();
    if (!kept) log.Errorf("failed to parse namespace response from server: %+v", {kept.error()});
    return kept;
  }
  base::Result<std::vector<KrelsoSupervisorNamespace>> records = base::Fail(decodeError);
  if (debug) {
    log.Debugf("Response from server: %s", {body});
    records = ParseNamespaces(body);
  }
  if (!records) {
    log.Errorf("failed to parse namespace response from server: %+v", {records.error()});
    return base::Fail(records.error());
  }
  log.Debugf("Processed response from server: %+v", {FormatNamespaces(*records)});
  return NamespaceList(GetFilteredNamespaces(context, std::move(*records)));
}

}  // namespace

base::Error NamespaceGetter::GetNamespaces(const runtime::Context& context, std::string_view port,
                                           const kube::BodySink& sink,
                                           const kube::SizeSink& sizeSink) {
  auto url = base::ParseUrl(context.ClusterOpts ? context.ClusterOpts->Endpoint : "");
  if (!url) return url.error();
  const std::string requestUrl = "https://" + base::JoinHostPort(url->host, port) + kWorkloadsPath;
  // Whether a 200 reply began (its size or body came): a failure after that is a read
  // failure of the reply, returned as it is; the sink's own failure is the sink's to report.
  bool replied = false;
  base::Error sinkError;
  const kube::BodySink checked = [&](std::string_view chunk) {
    replied = true;
    sinkError = sink(chunk);
    return sinkError;
  };
  const kube::SizeSink announced = [&](std::uint64_t bytes) {
    replied = true;
    sizeSink(bytes);
  };
  auto reply = client_.Do("GET", requestUrl, {}, &checked, &announced);
  if (!reply) {
    if (sinkError) return sinkError;
    if (replied) return reply.error();
    runtime::GeneralLogger().Errorf("failed to lookup namespaces: %+v", {reply.error()});
    return base::Error("failed to lookup namespaces: " + reply.error().Message());
  }
  if (reply->statusCode != 200) {
    runtime::GeneralLogger().Errorf("received non-200 response from server: %+v",
                                    {reply->statusCode});
    return base::Error("received non-200 response from server: " + reply->status);
  }
  return {};
}

base::Error RefreshXKBSupervisorNamespaces(runtime::Context& context,
                                           const kube::KubeconfigFile& kubeconfig,
                                           std::string_view port, std::ostream& out,
                                           std::string_view outputFormat,
                                           const WriteBackOptions& writeBack) {
  if (!context.ClusterOpts) {
    return base::Error("context \"" + context.Name +
                       "\" has no cluster options: a kubeconfig path is needed to look up "
                       "its namespaces");
  }
  auto kept = lookUp(context, kubeconfig.document, port);
  if (!kept) return kept.error();
  if (outputFormat.empty()) {
    printNamespaceList(out, *kept);
  } else {
    displayNamespaces(outputFormat, out, *kept);
  }
  out.flush();
  return UpdateKubeConfigForServer(context, *kept, kubeconfig, writeBack);
}

}  // namespace namespaces
