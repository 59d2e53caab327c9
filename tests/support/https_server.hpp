// An in-process HTTPS/1.1 server for tests, demos and benchmarks (OpenSSL, no test framework).
//
// One background thread accepts connections on a loopback address and serves them with a poll
// loop, one request at a time: it reads the request, asks the handler for a response and writes
// it. It can check client certificates, keep connections alive, and misbehave on request
// (stall, reset, truncate) so that clients can be tested against broken servers. Every request
// is logged for assertions. Construction binds and starts; destruction stops.
//
//   support::TlsMaterial tls = support::TlsMaterial::Generate();
//   support::HttpsServer server({.certPem = tls.server.certPem, .keyPem = tls.server.keyPem},
//       [](const support::ServerRequest& r) {
//         return support::ServerResponse{.body = "{\"path\":\"" + r.path + "\"}"};
//       });
//   // ... GET server.Url() + "/api" ...
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it.
struct ServerRequest {
  std::string method = {};  // "GET"
  std::string target = {};  // request target as sent: "/api/v1/pods?limit=2"
  std::string path = {};    // target before "?", still percent-encoded
  std::string query = {};   // target after "?", still encoded; "" when none
  HeaderList headers = {};  // in order received; names lower-cased
  std::string body = {};
  std::string serverName = {};     // SNI host name the client sent, "" when none
  std::string clientSubject = {};  // verified client certificate subject (RFC 2253), "" when none
  std::string clientCommonName = {};                  // its CN
  std::vector<std::string> clientOrganizations = {};  // its O entries, in order

  // The first value of header `name` (any case), "" when absent.
  std::string Header(std::string_view name) const;
  // Every value of header `name` (any case), in order.
  std::vector<std::string> Headers(std::string_view name) const;
  // The value of query parameter `name` after form-decoding ("+" and %XX), "" when absent.
  std::string QueryParam(std::string_view name) const;
};

// Ways to answer wrongly, for testing clients.
enum class Misbehave {
  kNone,
  kStall,          // send nothing and keep the connection open until Stop()
  kStallMidBody,   // send the headers and half the body, then stall
  kReset,          // close the connection with a TCP reset instead of answering
  kClose,          // close the connection (cleanly) without answering
  kResetMidBody,   // send the headers and half the body, then close with a TCP reset
  kTruncate,       // announce the full Content-Length, send half the body, then close
  kGarbleMidBody,  // send the headers and half the body, then bytes that are no TLS record
};

// The handler's answer.
struct ServerResponse {
  int status = 200;
  std::string reason = {};  // reason phrase; "" = the standard one for `status`
  // Sent as it is before the status line: interim (1xx) replies with their headers.
  std::string interim = {};
  HeaderList headers = {};  // sent as given; Content-Length is added unless present
  std::string body = {};
  // Sent in place of `body` when set: a large body prepared once and served many times, without
  // a copy for each request.
  std::shared_ptr<const std::string> preparedBody = {};
  Misbehave misbehave = Misbehave::kNone;
  // With pieces > 0, a slow server: the status line and headers go out after a pause of `gap`,
  // then the body in `pieces` parts of about equal size, each after another such pause.
  struct Trickle {
    int pieces = 0;
    std::chrono::milliseconds gap{0};
  } trickle = {};
};

struct HttpsServerOptions {
  std::string address = "127.0.0.1";  // loopback address to bind: 127.0.0.x or ::1
  uint16_t port = 0;                  // 0 = any free port (see Port())
  std::string certPem = {};           // server certificate (PEM), required
  std::string keyPem = {};            // its private key (PEM), required
  std::string clientCaPem = {};       // non-empty: request client certificates signed by it
  bool requireClientCert = false;     // with clientCaPem: refuse handshakes without one
  bool keepAlive = true;              // false: close after every response
  int ioTimeoutMs = 10000;            // bound on one blocked handshake, read or write
};

class HttpsServer {
 public:
  using Handler = std::function<ServerResponse(const ServerRequest&)>;

  // Binds `options.address`:`options.port` and starts serving with `handler` (called on the
  // server thread). Throws std::runtime_error when the socket or TLS setup fails.
  HttpsServer(HttpsServerOptions options, Handler handler);
  // Stops the server.
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Stops accepting, closes every connection (stalled ones too) and joins the thread. Idempotent.
  void Stop();

  // The bound port (the chosen one when options.port was 0).
  uint16_t Port() const { return port_; }
  // The bound address as given in the options.
  const std::string& Address() const { return options_.address; }
  // "127.0.0.1:PORT" or "[::1]:PORT".
  std::string HostPort() const;
  // "https://" + HostPort().
  std::string Url() const;

  // Copies of the requests served so far, in order.
  std::vector<ServerRequest> Requests() const;
  // How many requests were served so far.
  size_t RequestCount() const;
  // How many TCP connections were accepted so far (to check connection reuse).
  size_t ConnectionCount() const { return connections_.load(); }

  struct State;  // connection state of the serving thread, defined in the source

 private:
  void run();

  HttpsServerOptions options_;
  Handler handler_;
  uint16_t port_ = 0;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  std::shared_ptr<State> state_;
  std::thread thread_;
  std::atomic<bool> stopped_{false};
  std::atomic<size_t> connections_{0};
  mutable std::mutex mutex_;
  std::vector<ServerRequest> requests_;
};

// The standard reason phrase of HTTP status `status` ("OK", "Not Found"), "" when unknown.
std::string StatusReason(int status);

}  // namespace support
