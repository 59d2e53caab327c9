// The authenticated HTTP client built from a REST configuration: every request gets the TLS
// settings, the credentials (token, token file, basic auth, client certificate, exec plugin),
// the impersonation headers, Accept and User-Agent. Replies of any status are returned as
// they are; only transport failures are errors.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "kube/rest/rest_config.hpp"
#include "kube/rest/transport.hpp"

namespace kube {

class ExecAuthenticator;

// A reply as the caller sees it.
struct HttpResponse {
  int statusCode = 0;       // 403
  std::string status = {};  // status text: code and reason phrase, "403 Forbidden"
  HeaderList headers = {};
  std::string body = {};  // empty when the body went to a sink
};

// Makes the transport for a set of options; NewCurlTransport unless a test substitutes one.
using TransportFactory =
    std::function<base::Result<std::unique_ptr<Transport>>(const TransportOptions&)>;

class HttpClient {
 public:
  // Builds the authenticated HTTPS client for `config`. Fails with:
  //   specifying a root certificates file with the insecure flag is not allowed
  //   unable to load root certificates: unable to parse bytes as PEM block
  //   tls: failed to find any PEM data in certificate input   (likewise key input)
  //   auth-provider "X" of user "U" is not supported: use an exec credential plugin instead
  static base::Result<std::unique_ptr<HttpClient>> New(const RestConfig& config,
                                                       TransportFactory factory = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET of the absolute `url` (any host: the configuration's TLS settings and credentials
  // apply). Credentials are sent over https only; over http only impersonation headers.
  base::Result<HttpResponse> Get(const std::string& url);

  // `method` on the absolute `url` with `extraHeaders`; a 2xx body goes to `sink` when given.
  // With an exec plugin, a 401 reply makes the plugin run again and the request be sent once
  // more with the fresh credential. A transport failure is marked Retryable() as in
  // Transport::RoundTrip; `sizeSink` (with `sink`) is told the body size a 2xx reply announces.
  base::Result<HttpResponse> Do(const std::string& method, const std::string& url,
                                const HeaderList& extraHeaders = {}, const BodySink* sink = nullptr,
                                const SizeSink* sizeSink = nullptr);

  // The configuration the client was built from.
  const RestConfig& Config() const { return config_; }

 private:
  HttpClient(RestConfig config, TransportFactory factory);
  base::Error ensureTransport(const std::string& certPem, const std::string& keyPem);
  // The credential and impersonation headers of a request; `usedExec` tells whether the
  // credential came from the exec plugin.
  struct AuthHeaders {
    HeaderList headers;
    bool usedExec = false;
  };
  base::Result<AuthHeaders> authHeaders(bool https);

  RestConfig config_;
  TransportFactory factory_;
  std::unique_ptr<Transport> transport_;
  std::string transportCert_;  // client certificate the transport was built with
  std::unique_ptr<ExecAuthenticator> exec_;
  std::string fileToken_;
  std::chrono::steady_clock::time_point fileTokenRead_ = {};
};

}  // namespace kube
