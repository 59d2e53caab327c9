/*
 * Answers HTTPS requests like a small cluster, working from a configuration that can change while
 * it runs. The constructor makes the certificates and starts an HttpsServer whose thread passes
 * each request to handle, which checks the token and then tries the workload path, the list path
 * and the discovery documents in turn, ending in a 404. One mutex guards the configuration and the
 * shared workload body, because Update and Kubeconfig run on the caller's threads.
 */
#include "support/fake_cluster.hpp"

namespace support {
namespace {

constexpr const char* kSvnsPrefix = "/apis/";
constexpr const char* kContinuePrefix = "offset-";

// Builds the document for an exact path match and returns "" for other paths, which handle takes
// as "not found". The group appears in both paths and bodies, so a client can follow them from
// "/apis" down to the resource list.
std::string discovery(const std::string& path, const std::string& group) {
  const std::string groupVersion = group + "/v1alpha2";
  if (path == "/version") {
    return R"({"major":"1","minor":"32","gitVersion":"v1.32.0","platform":"linux/amd64"})";
  }
  if (path == "/api") {
    return R"({"kind":"APIVersions","versions":["v1"],"serverAddressByClientCIDRs":[]})";
  }
  if (path == "/api/v1") {
    return R"({"kind":"APIResourceList","groupVersion":"v1","resources":[]})";
  }
  if (path == "/apis") {
    return R"({"kind":"APIGroupList","apiVersion":"v1","groups":[{"name":")" + group +
           R"(","versions":[{"groupVersion":")" + groupVersion +
           R"(","version":"v1alpha2"}],"preferredVersion":{"groupVersion":")" + groupVersion +
           R"(","version":"v1alpha2"}}]})";
  }
  if (path == "/apis/" + group) {
    return R"({"kind":"APIGroup","apiVersion":"v1","name":")" + group +
           R"(","versions":[{"groupVersion":")" + groupVersion +
           R"(","version":"v1alpha2"}],"preferredVersion":{"groupVersion":")" + groupVersion +
           R"(","version":"v1alpha2"}})";
  }
  if (path == "/apis/" + groupVersion) {
    return R"({"kind":"APIResourceList","apiVersion":"v1","groupVersion":")" + groupVersion +
           R"(","resources":[{"name":"supervisornamespaces","singularName":"supervisornamespace",)"
           R"("namespaced":true,"kind":"SupervisorNamespace","verbs":["get","list"],)"
           R"("shortNames":["svns"]}]})";
  }
  return "";
}

}  // namespace

// Packs three bytes into 24 bits and cuts them into four 6-bit alphabet indexes, so "Man" becomes
// "TWFu". Empty input gives "".
std::string Base64(const std::string& data) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    // Bytes are widened through unsigned char so that a value above 127 does not spread sign bits
    // over its neighbours.
    unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left gives two characters and "==" ("M" becomes "TQ=="); two left give three and "="
  // ("Ma" becomes "TWE="). With nothing left neither branch runs.
  if (i + 1 == data.size()) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (i + 2 == data.size()) {
    unsigned n = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += "=";
  }
  return out;
}

// The member order in the class matters: config_ is initialized before workloads_ copies from it,
// and server_, declared last, is destroyed first, so its thread has ended before the data that
// handle uses goes away.
FakeCluster::FakeCluster(const std::string& address, uint16_t port, FakeClusterConfig config)
    : config_(std::move(config)),
      workloads_(std::make_shared<const std::string>(config_.workloadsBody)) {
  tls_.ca = MakeCertificateAuthority("fake-cluster-ca");
  CertRequest request{.commonName = "fake-cluster", .dnsNames = {"localhost"}};
  // The address has to be in the certificate, because clients connect to it by IP and check the
  // name they dialled.
  request.ipAddresses.push_back(address);
  tls_.server = IssueCertificate(tls_.ca, request);
  // Starts the serving thread, so it comes after everything handle needs. The lambda keeps `this`,
  // which ties the server to this object's address.
  server_ = std::make_unique<HttpsServer>(HttpsServerOptions{.address = address,
                                                             .port = port,
                                                             .certPem = tls_.server.certPem,
                                                             .keyPem = tls_.server.keyPem},
                                          [this](const ServerRequest& r) { return handle(r); });
}

std::string FakeCluster::Kubeconfig(const std::string& contextName) const {
  std::string token;
  {
    // Held just for the token, which Update may be changing; the certificates and URL are fixed
    // once the constructor is done.
    std::lock_guard<std::mutex> lock(mutex_);
    token = config_.token;
  }
  return "apiVersion: v1\nkind: Config\nclusters:\n- cluster:\n    certificate-authority-data: " +
         Base64(tls_.ca.certPem) + "\n    server: " + Url() + "\n  name: " + contextName +
         "-cluster\ncontexts:\n- context:\n    cluster: " + contextName +
         "-cluster\n    user: " + contextName + "-user\n  name: " + contextName +
         "\ncurrent-context: " + contextName + "\nusers:\n- name: " + contextName +
         "-user\n  user:\n    token: " + token + "\n";
}

// Holds the lock for the whole request, so a reply comes from one state of the configuration and
// an Update waits until the reply is built. Sending it happens later, outside the lock.
ServerResponse FakeCluster::handle(const ServerRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Runs before any path is looked at, so discovery and unknown paths also answer 401 without the
  // token.
  if (!config_.token.empty() && request.Header("authorization") != "Bearer " + config_.token) {
    return JsonResponse(StatusBody(401, "Unauthorized", "Unauthorized"), 401);
  }
  if (request.path == "/xkb/workloads") {
    if (config_.workloadsFailure) return *config_.workloadsFailure;
    // Update drops the prepared body, and the first request afterwards builds it again from the
    // new text.
    if (!workloads_) workloads_ = std::make_shared<const std::string>(config_.workloadsBody);
    ServerResponse response = JsonResponse("");
    // Shares the string instead of copying it. A reply still being sent keeps its own reference,
    // so an Update meanwhile does not disturb it.
    response.preparedBody = workloads_;
    return response;
  }
  const std::string listPath =
      std::string(kSvnsPrefix) + config_.apiGroup + "/v1alpha2/supervisornamespaces";
  if (request.path == listPath) {
    if (config_.listFailure) return *config_.listFailure;
    const std::string selector = request.QueryParam("fieldSelector");
    // This one selector is understood; a different non-empty one gets a 400.
    if (!selector.empty() && selector != "status.phase=Created") {
      return JsonResponse(StatusBody(400, "BadRequest", "field label not supported: " + selector),
                          400);
    }
    // Filters before paging, so offsets and limits count the selected resources and not those in
    // the configuration.
    std::vector<FakeSvns> selected;
    for (const auto& item : config_.svns) {
      if (selector.empty() || item.phase == "Created") selected.push_back(item);
    }
    std::size_t offset = 0;
    const std::string token = request.QueryParam("continue");
    if (!token.empty()) {
      if (token.rfind(kContinuePrefix, 0) != 0) {
        return JsonResponse(StatusBody(400, "BadRequest", "invalid continue token"), 400);
      }
      // The token is the prefix and the next position: "offset-2" resumes at index 2. Text without
      // a number makes std::stoul throw, which the server answers with a 500.
      offset = std::stoul(token.substr(std::string(kContinuePrefix).size()));
    }
    const std::string limitText = request.QueryParam("limit");
    std::size_t limit = limitText.empty() ? selected.size() : std::stoul(limitText);
    // The token repeats the same offset, so following it brings the same empty page again until
    // the configuration changes.
    if (config_.emptyPageAt > 0 && offset == config_.emptyPageAt) {
      return JsonResponse(
          SvnsListPage(config_.apiGroup, selected, 0, 0, kContinuePrefix + std::to_string(offset)));
    }
    // With 5 resources and limit 2, the pages start at 0, 2 and 4 and carry "offset-2", "offset-4"
    // and no token, which tells the client it has reached the end.
    const std::size_t next = offset + limit;
    const std::string nextToken =
        next < selected.size() ? kContinuePrefix + std::to_string(next) : "";
    return JsonResponse(SvnsListPage(config_.apiGroup, selected, offset, limit, nextToken));
  }
  std::string document = discovery(request.path, config_.apiGroup);
  if (!document.empty()) return JsonResponse(document);
  return JsonResponse(
      StatusBody(404, "NotFound", "the server could not find the requested resource"), 404);
}

}  // namespace support
