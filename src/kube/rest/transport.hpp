// One HTTP exchange over one kept-alive connection: the seam between the clients and libcurl
// (the only implementation, in http_curl.cpp). Tests may substitute their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "kube/rest/rest_config.hpp"

namespace kube {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (any case) in `headers`, "" when absent.
std::string FindHeader(const HeaderList& headers, std::string_view name);

// Receives a successful (2xx) reply body chunk by chunk, in order; an error stops the transfer
// and is returned by the call as it is.
using BodySink = std::function<base::Error(std::string_view chunk)>;

// Receives the size a successful (2xx) reply announces for its body (Content-Length), before
// the first chunk goes to the BodySink; not called when the reply announces none.
using SizeSink = std::function<void(std::uint64_t bytes)>;

struct TransportRequest {
  std::string method = "GET";
  std::string url = {};                // absolute
  HeaderList headers = {};             // sent as given (credentials included: never log them)
  const BodySink* sink = nullptr;      // 2xx bodies go here instead of TransportResponse::body
  const SizeSink* sizeSink = nullptr;  // with `sink`: told the announced body size
};

struct TransportResponse {
  int statusCode = 0;       // 200
  std::string reason = {};  // reason phrase as sent: "OK"; may be ""
  HeaderList headers = {};  // names as sent
  std::string body = {};    // whole body (empty when it went to a sink)
};

// How to reach the server.
struct TransportOptions {
  TlsClientConfig tls = {};
  std::string proxyUrl = {};
  bool disableCompression = false;
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);
  // Once the request is sent, a server that sends nothing for this long is given up on.
  std::chrono::seconds stallTimeout = std::chrono::seconds(30);
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `request` and reads the whole reply. A reply of any status is a success; failures
  // are transport errors in kubectl's words, naming the server, e.g.
  //   The connection to the server 127.0.0.1:6443 was refused - did you specify the right host or
  //   port? Unable to connect to the server 127.0.0.1:6443: tls: failed to verify certificate:
  //   x509: certificate signed by unknown authority error reading the reply of the server
  //   127.0.0.1:6443: unexpected EOF: ...
  // Failures that kubectl retries on a GET (a reset or closed connection before any body byte
  // reached the sink) are marked Retryable().
  virtual base::Result<TransportResponse> RoundTrip(const TransportRequest& request) = 0;
};

// A libcurl transport with `options`; it keeps its connection alive between calls. Fails when
// libcurl cannot be loaded (naming it and the loader's reason) or the TLS material cannot be
// parsed (bad CA PEM, certificate without key...).
base::Result<std::unique_ptr<Transport>> NewCurlTransport(const TransportOptions& options);

}  // namespace kube
