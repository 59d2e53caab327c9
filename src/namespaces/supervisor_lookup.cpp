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

// Asks the Supervisor and decodes its reply as it arrives, keeping only the records the host
// filter keeps, held compactly: a reply of 100,000 namespaces (17 MB) is never held whole. A
// debug run decodes the same way; for its log lines it also keeps the body and every decoded
// record, and reads the whole body even past a decode error, so that the log shows all of it.
base::Result<NamespaceList> lookUp(const SupervisorTarget& target,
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
  std::vector<KrelsoSupervisorNamespace> decoded;
  NamespaceStreamDecoder decoder;
  // The request goes to the endpoint's host: when that does not parse, no reply comes.
  const auto url = base::ParseUrl(target.endpoint);
  const std::string host = url ? url->host : "";
  if (url) decoder.KeepOnly(host);
  if (debug) decoder.KeepEveryRecordIn(decoded);
  base::Error decodeError;
  auto error = NamespaceGetter(**client).GetNamespaces(
      target, port,
      [&](std::string_view chunk) {
        if (debug) body.append(chunk);
        if (!decodeError) decodeError = decoder.Feed(chunk);
        return debug ? base::Error() : decodeError;
      },
      [&](std::uint64_t bytes) { decoder.ExpectBytes(bytes); });
  if (error && !decodeError) {
    log.Errorf("failed to look up namespaces: %+v", {error});
    return base::Fail(error);
  }
  if (debug) log.Debugf("Response from server: %s", {body});
  auto kept = decodeError ? base::Fail(decodeError) : decoder.FinishList();
  if (!kept) {
    log.Errorf("failed to parse namespace response from server: %+v", {kept.error()});
    return kept;
  }
  if (debug) {
    log.Debugf("Processed response from server: %+v", {FormatNamespaces(decoded)});
    for (std::size_t i = 0; i < kept->size(); ++i) logHostMatch(kept->NamespaceAt(i), host);
  }
  return kept;
}

}  // namespace

base::Error NamespaceGetter::GetNamespaces(const SupervisorTarget& target, std::string_view port,
                                           const kube::BodySink& sink,
                                           const kube::SizeSink& sizeSink) {
  auto url = base::ParseUrl(target.endpoint);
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

base::Error RefreshXKBSupervisorNamespaces(const SupervisorTarget& target,
                                           const kube::KubeconfigFile& kubeconfig,
                                           std::string_view port, std::ostream& out,
                                           std::string_view outputFormat,
                                           const WriteBackOptions& writeBack) {
  auto kept = lookUp(target, kubeconfig.document, port);
  if (!kept) return kept.error();
  if (outputFormat.empty()) {
    printNamespaceList(out, *kept);
  } else {
    displayNamespaces(outputFormat, out, *kept);
  }
  out.flush();
  return UpdateKubeConfigForServer(target, *kept, kubeconfig, writeBack);
}

}  // namespace namespaces
