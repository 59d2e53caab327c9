/*
 * Serves HTTPS/1.1 from one background thread and can break a reply on request, to show how a
 * client copes. The constructor sets up TLS and the listening socket and then starts run, which
 * polls the sockets, accepts connections, reads a request, records it, calls the handler and
 * writes the answer. Connections belong to that thread alone; callers share just the mutex-guarded
 * request log and the counters with it. Stop wakes the thread through a pipe and joins it before
 * anything is freed. Handshakes, handlers and replies block the thread, so requests are served one
 * after another.
 */
#include "support/https_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace support {

namespace {

// tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns 0 to 15, or -1 for a character that is not a hex digit: both 'f' and 'F' give 15.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes "a%20b+c" to "a b c". A percent sign without two hex digits after it is kept literally,
// so "100%" stays "100%".
std::string formDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Throws with the oldest entry of OpenSSL's per-thread error queue, so it has to follow the
// failing call on the same thread.
void sslCheck(bool ok, const char* what) {
  if (ok) return;
  char buf[256] = {};
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  throw std::runtime_error(std::string("https server: ") + what + ": " + buf);
}

// Returns the first non-empty entry of kind `nid`, or "" without one, and appends all of them to
// `all` when given. The search resumes after the index passed in, so it starts at -1 and ends on a
// negative result.
std::string nameEntries(X509_NAME* name, int nid, std::vector<std::string>* all) {
  std::string first;
  for (int i = X509_NAME_get_index_by_NID(name, nid, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(name, nid, i)) {
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    std::string value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                      static_cast<size_t>(ASN1_STRING_length(data)));
    if (first.empty()) first = value;
    if (all) all->push_back(value);
  }
  return first;
}

}  // namespace

// One accepted connection and what has been read from it but not yet served.
struct HttpsConnection {
  // Back at -1 once closed, which is how run finds the connections to drop.
  int fd = -1;
  SSL* ssl = nullptr;
  // May hold the start of a following request, or all of it, when the client sends several without
  // waiting.
  std::string buffer;
  // Set when a reply is meant to hang: run stops polling the connection but leaves it open until
  // the server stops.
  bool stalled = false;
  // Taken once at the handshake and copied into each request. The certificate fields stay empty
  // without a verified client certificate.
  std::string sni, subject, commonName;
  std::vector<std::string> organizations;
};

// Kept apart from the class so that the header needs no OpenSSL types. Used by the server thread
// while it runs, and destroyed by Stop after the join.
struct HttpsServer::State {
  SSL_CTX* ctx = nullptr;
  std::vector<std::unique_ptr<HttpsConnection>> conns;

  ~State() {
    for (auto& c : conns) close(*c, false);
    if (ctx) SSL_CTX_free(ctx);
  }

  // Can be called twice on the same connection: the cleared pointer and descriptor turn the second
  // call into a no-op, which run relies on after serveOne has closed one itself.
  static void close(HttpsConnection& c, bool reset) {
    if (reset) {
      // Lingering switched on with a time of zero makes close send a TCP reset instead of an
      // orderly end. SSL_shutdown is left out in this case, since its closing alert would announce
      // the end to the client.
      linger l{1, 0};
      ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else if (c.ssl) {
      SSL_shutdown(c.ssl);
    }
    if (c.ssl) SSL_free(c.ssl);
    c.ssl = nullptr;
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
  }
};

std::string ServerRequest::Header(std::string_view name) const {
  // readRequest stores header names in lower case, so lowering the wanted name is enough for a
  // case-insensitive match. An absent header and an empty one both give "".
  std::string want = lower(name);
  for (const auto& [k, v] : headers) {
    if (k == want) return v;
  }
  return "";
}

std::vector<std::string> ServerRequest::Headers(std::string_view name) const {
  std::string want = lower(name);
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (k == want) out.push_back(v);
  }
  return out;
}

std::string ServerRequest::QueryParam(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t eq = pair.find('=');
    // Decodes the name before comparing, so an escaped name matches too. The first match wins, and
    // a parameter without "=" gives "", the same as an absent one.
    if (formDecode(pair.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? "" : formDecode(pair.substr(eq + 1));
    }
  }
  return "";
}

std::string StatusReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // An unlisted code gets an empty reason, which HTTP/1.1 allows in the status line.
    default: return "";
  }
}

HttpsServer::HttpsServer(HttpsServerOptions options, Handler handler)
    : options_(std::move(options)),
      handler_(std::move(handler)),
      state_(std::make_shared<State>()) {
  // A client that hangs up mid-write must not kill the test process.
  ::signal(SIGPIPE, SIG_IGN);

  State& st = *state_;
  st.ctx = SSL_CTX_new(TLS_server_method());
  sslCheck(st.ctx != nullptr, "SSL_CTX_new");
  SSL_CTX_set_min_proto_version(st.ctx, TLS1_2_VERSION);
  {
    // The BIO reads straight from the option string, which must outlive it. One certificate is
    // read, so further ones in the PEM text are not sent to clients.
    BIO* bio = BIO_new_mem_buf(options_.certPem.data(), static_cast<int>(options_.certPem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    sslCheck(cert != nullptr, "server certificate");
    int ok = SSL_CTX_use_certificate(st.ctx, cert);
    // The context holds its own reference, so the local one is released before the result is
    // checked and the throw does not leak it.
    X509_free(cert);
    sslCheck(ok == 1, "use certificate");
    bio = BIO_new_mem_buf(options_.keyPem.data(), static_cast<int>(options_.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    sslCheck(key != nullptr, "server key");
    // Loaded after the certificate, so that OpenSSL also checks here that the two belong together.
    ok = SSL_CTX_use_PrivateKey(st.ctx, key);
    EVP_PKEY_free(key);
    sslCheck(ok == 1, "use key");
  }
  if (!options_.clientCaPem.empty()) {
    BIO* bio =
        BIO_new_mem_buf(options_.clientCaPem.data(), static_cast<int>(options_.clientCaPem.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    sslCheck(ca != nullptr, "client CA");
    // The CA goes to two places: the store verifies client certificates against it, and the client
    // CA list names it to clients so they can choose a matching certificate.
    X509_STORE_add_cert(SSL_CTX_get_cert_store(st.ctx), ca);
    SSL_CTX_add_client_CA(st.ctx, ca);
    X509_free(ca);
    int mode = SSL_VERIFY_PEER;
    // Without this flag a client may connect with no certificate at all, but one that it does send
    // must still verify.
    if (options_.requireClientCert) mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    SSL_CTX_set_verify(st.ctx, mode, nullptr);
    static const unsigned char kSessionContext[] = "support-https";
    // With peer verification on, OpenSSL rejects resumed sessions unless a session context is set,
    // so clients that reconnect would fail. The size leaves out the terminating zero.
    SSL_CTX_set_session_id_context(st.ctx, kSessionContext, sizeof kSessionContext - 1);
  }

  bool v6 = options_.address.find(':') != std::string::npos;
  // Non-blocking, so that a client that gives up between poll and accept makes accept fail instead
  // of hanging the thread.
  listenFd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) throw std::runtime_error("https server: socket failed");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage addr{};
  socklen_t len = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(options_.port);
    if (::inet_pton(AF_INET6, options_.address.c_str(), &a->sin6_addr) != 1) {
      throw std::runtime_error("https server: bad address " + options_.address);
    }
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    a->sin_family = AF_INET;
    a->sin_port = htons(options_.port);
    if (::inet_pton(AF_INET, options_.address.c_str(), &a->sin_addr) != 1) {
      throw std::runtime_error("https server: bad address " + options_.address);
    }
    len = sizeof *a;
  }
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    // Saved first, because close may overwrite errno before the message is built.
    int err = errno;
    ::close(listenFd_);
    throw std::runtime_error("https server: bind " + HostPort() + ": " + std::strerror(err));
  }
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  // Reads the port back from the socket: with port 0 the kernel has chosen one, and HostPort and
  // Url need the real number.
  port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                   : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (::pipe2(wakeFds_, O_CLOEXEC) != 0) throw std::runtime_error("https server: pipe failed");
  // Comes last, since run uses the context, the listening socket and the pipe at once. Clients can
  // connect as soon as the constructor returns.
  thread_ = std::thread([this] { run(); });
}

HttpsServer::~HttpsServer() { Stop(); }

void HttpsServer::Stop() {
  // The exchange lets just the first call through, so an explicit Stop followed by the destructor
  // closes the descriptors once.
  if (stopped_.exchange(true)) return;
  char byte = 1;
  // Makes the pipe readable, which ends a poll that would otherwise wait without limit. A request
  // being served is finished first.
  [[maybe_unused]] auto n = ::write(wakeFds_[1], &byte, 1);
  if (thread_.joinable()) thread_.join();
  // Closes the remaining connections, stalled ones included. This has to wait for the join, as the
  // thread works on them without a lock.
  state_.reset();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

std::string HttpsServer::HostPort() const {
  bool v6 = options_.address.find(':') != std::string::npos;
  // An IPv6 address needs brackets to set its colons apart from the port: "::1" with port 8443
  // gives "[::1]:8443".
  return (v6 ? "[" + options_.address + "]" : options_.address) + ":" + std::to_string(port_);
}

std::string HttpsServer::Url() const { return "https://" + HostPort(); }

std::vector<ServerRequest> HttpsServer::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, because the server thread may append to the log as soon as the lock is
  // released.
  return requests_;
}

size_t HttpsServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

namespace {

// Accepts one pending connection and completes its handshake; nullptr when either fails.
std::unique_ptr<HttpsConnection> acceptOne(int listenFd, SSL_CTX* ctx, int timeoutMs) {
  int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  // Splits milliseconds into seconds and microseconds, so 1500 becomes 1 s and 500000 us. The
  // accepted socket is blocking, and these limits keep a silent client from holding up the single
  // thread for good.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Headers and body go out in separate writes: without this, Nagle's algorithm holds the body
  // until the client's delayed acknowledgement, adding 40 ms to every reply.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto c = std::make_unique<HttpsConnection>();
  c->fd = fd;
  c->ssl = SSL_new(ctx);
  SSL_set_fd(c->ssl, fd);
  if (SSL_accept(c->ssl) != 1) {
    // Empties the error queue, so a client's failed handshake is not mistaken for the cause of a
    // later error on this thread.
    ERR_clear_error();
    HttpsServer::State::close(*c, false);
    return nullptr;
  }
  if (const char* sni = SSL_get_servername(c->ssl, TLSEXT_NAMETYPE_host_name)) c->sni = sni;
  if (X509* peer = SSL_get_peer_certificate(c->ssl)) {
    if (SSL_get_verify_result(c->ssl) == X509_V_OK) {
      X509_NAME* name = X509_get_subject_name(peer);
      BIO* bio = BIO_new(BIO_s_mem());
      // RFC 2253 form lists the name parts in reverse order, so a subject stored as O=team,
      // CN=admin reads "CN=admin,O=team".
      X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
      char* data = nullptr;
      long size = BIO_get_mem_data(bio, &data);
      // Copied before BIO_free, because `data` points into the BIO's own memory.
      c->subject.assign(data, static_cast<size_t>(size));
      BIO_free(bio);
      c->commonName = nameEntries(name, NID_commonName, nullptr);
      nameEntries(name, NID_organizationName, &c->organizations);
    }
    X509_free(peer);
  }
  return c;
}

// Reads until one whole request is buffered; false on EOF, error or a malformed request.
bool readRequest(HttpsConnection& c, ServerRequest& req) {
  constexpr size_t kMaxHeader = 1 << 20;
  size_t headerEnd;
  char buf[16384];
  // Looks in the buffer before reading, so a request that arrived together with the previous one
  // is served without waiting for the socket.
  while ((headerEnd = c.buffer.find("\r\n\r\n")) == std::string::npos) {
    if (c.buffer.size() > kMaxHeader) return false;
    int n = SSL_read(c.ssl, buf, sizeof buf);
    if (n <= 0) return false;
    c.buffer.append(buf, static_cast<size_t>(n));
  }
  // A view into c.buffer, which the body loop below may reallocate: everything taken from the head
  // has to be copied out before then.
  std::string_view head(c.buffer.data(), headerEnd);
  size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  size_t sp1 = requestLine.find(' ');
  // The target lies between the first and the last space: "GET /a?b=1 HTTP/1.1" gives target
  // "/a?b=1", path "/a" and query "b=1". Fewer than two spaces makes the request malformed.
  size_t sp2 = requestLine.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return false;
  req.method = requestLine.substr(0, sp1);
  req.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
  size_t contentLength = 0;
  // Starts at the end of the request line. The head excludes the blank line, so the last header
  // has no line end after it, and its npos stops the loop.
  while (lineEnd != std::string_view::npos && lineEnd < head.size()) {
    size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    std::string_view line = head.substr(
        start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = lower(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (name == "content-length")
      contentLength = std::strtoull(std::string(value).c_str(), nullptr, 10);
    req.headers.emplace_back(std::move(name), std::string(value));
  }
  // The 4 counts the "\r\n\r\n" after the head. Without a Content-Length header the body is empty.
  size_t total = headerEnd + 4 + contentLength;
  while (c.buffer.size() < total) {
    int n = SSL_read(c.ssl, buf, sizeof buf);
    if (n <= 0) return false;
    c.buffer.append(buf, static_cast<size_t>(n));
  }
  req.body = c.buffer.substr(headerEnd + 4, contentLength);
  // Removes exactly this request; bytes after it stay buffered for the next call.
  c.buffer.erase(0, total);
  req.serverName = c.sni;
  req.clientSubject = c.subject;
  req.clientCommonName = c.commonName;
  req.clientOrganizations = c.organizations;
  return true;
}

bool writeAll(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    // SSL_write takes its length as an int, so large bodies go out in pieces of at most 1 MiB.
    int chunk = static_cast<int>(std::min<size_t>(data.size(), 1 << 20));
    int n = SSL_write(ssl, data.data(), chunk);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes `resp` (or misbehaves as it asks); false when the connection must be closed.
bool serveOne(HttpsConnection& c, const ServerResponse& resp, bool close) {
  if (resp.misbehave == Misbehave::kStall) {
    // Nothing is written. Returning true together with the flag keeps the connection open and out
    // of the poll set, so the client waits for a reply that does not come.
    c.stalled = true;
    return true;
  }
  if (resp.misbehave == Misbehave::kReset || resp.misbehave == Misbehave::kClose) {
    HttpsServer::State::close(c, resp.misbehave == Misbehave::kReset);
    return false;
  }
  // The interim text goes out verbatim ahead of the status line, so it has to be complete with its
  // own line ends.
  std::string head = resp.interim + "HTTP/1.1 " + std::to_string(resp.status) + " " +
                     (resp.reason.empty() ? StatusReason(resp.status) : resp.reason) + "\r\n";
  // A length or transfer encoding set by the handler is kept as given, which lets a test announce
  // a length that differs from the body.
  bool hasLength = false;
  for (const auto& [k, v] : resp.headers) {
    std::string name = lower(k);
    if (name == "content-length" || name == "transfer-encoding") hasLength = true;
    head += k + ": " + v + "\r\n";
  }
  // Both sides are existing const strings, so the view refers to one of them directly and a large
  // shared body is not copied.
  std::string_view body = resp.preparedBody ? *resp.preparedBody : resp.body;
  if (!hasLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  bool partial =
      resp.misbehave == Misbehave::kStallMidBody || resp.misbehave == Misbehave::kTruncate ||
      resp.misbehave == Misbehave::kGarbleMidBody || resp.misbehave == Misbehave::kResetMidBody;
  // Happens after Content-Length was computed from the full body: for 100 bytes the header says
  // 100 and 50 are sent, so the client knows that some are missing.
  if (partial) body = body.substr(0, body.size() / 2);
  if (resp.trickle.pieces > 0) {
    std::this_thread::sleep_for(resp.trickle.gap);
    if (!writeAll(c.ssl, head)) return false;
    const size_t pieces = static_cast<size_t>(resp.trickle.pieces);
    for (size_t i = 0; i < pieces; ++i) {
      std::this_thread::sleep_for(resp.trickle.gap);
      // Integer bounds that cover the body without gaps: 10 bytes in 3 pieces are sent as 0-3, 3-6
      // and 6-10. Pieces beyond the body's length are empty and add only their delay.
      const size_t from = body.size() * i / pieces, to = body.size() * (i + 1) / pieces;
      if (!writeAll(c.ssl, body.substr(from, to - from))) return false;
    }
  } else {
    // Small replies go out in one write so the client sees them in one TLS record.
    bool ok = body.size() < 65536 ? writeAll(c.ssl, head + std::string(body))
                                  : writeAll(c.ssl, head) && writeAll(c.ssl, body);
    if (!ok) return false;
  }
  if (resp.misbehave == Misbehave::kResetMidBody) {
    HttpsServer::State::close(c, true);
    return false;
  }
  if (resp.misbehave == Misbehave::kGarbleMidBody) {
    // Written past the TLS layer: the client's next record read fails.
    static constexpr char kGarbage[] = "this is not a TLS record, it is plain text on the wire";
    if (::write(c.fd, kGarbage, sizeof kGarbage - 1) < 0) return false;
  }
  if (resp.misbehave == Misbehave::kStallMidBody || resp.misbehave == Misbehave::kGarbleMidBody) {
    c.stalled = true;
    return true;
  }
  // A truncated reply returns false, so run closes the connection with an orderly TLS shutdown,
  // unlike the reset case above.
  return resp.misbehave != Misbehave::kTruncate;
}

}  // namespace

void HttpsServer::run() {
  State& st = *state_;
  while (true) {
    // The pipe and the listening socket hold the first two places, so the connection polled[i] is
    // found at fds[i + 2].
    std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
    std::vector<HttpsConnection*> polled;
    bool pending = false;
    for (auto& c : st.conns) {
      if (c->stalled) continue;
      // Bytes already taken off the socket by OpenSSL or readRequest are invisible to poll, so
      // with any of them waiting the poll must not block.
      if (SSL_pending(c->ssl) > 0 || !c->buffer.empty()) pending = true;
      fds.push_back({c->fd, POLLIN, 0});
      polled.push_back(c.get());
    }
    if (::poll(fds.data(), fds.size(), pending ? 0 : -1) < 0 && errno != EINTR) return;
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      if (auto c = acceptOne(listenFd_, st.ctx, options_.ioTimeoutMs)) {
        ++connections_;
        // Growing the vector does not disturb `polled`, which points at the connections themselves
        // and not at the unique_ptrs. The new connection is first polled in the next round.
        st.conns.push_back(std::move(c));
      }
    }
    for (size_t i = 0; i < polled.size(); ++i) {
      HttpsConnection& c = *polled[i];
      bool ready = fds[i + 2].revents != 0 || SSL_pending(c.ssl) > 0 || !c.buffer.empty();
      if (!ready) continue;
      ServerRequest req;
      bool keep = readRequest(c, req);
      if (keep) {
        {
          std::lock_guard lock(mutex_);
          // Logged before the handler runs, so a request shows up even when its reply stalls or
          // breaks. The lock is released before that call, so a handler may read the log itself.
          requests_.push_back(req);
        }
        ServerResponse resp;
        try {
          resp = handler_(req);
        } catch (const std::exception& e) {
          // An exception leaving the thread would end the process; as a 500 its text reaches the
          // client instead.
          resp = {.status = 500, .body = std::string("handler threw: ") + e.what()};
        }
        bool close = !options_.keepAlive || lower(req.Header("connection")) == "close";
        keep = serveOne(c, resp, close) && !close;
      }
      // A stalled connection stays open even when keep-alive is off, as closing it would end the
      // hang that was asked for.
      if (!keep && !c.stalled) State::close(c, false);
    }
    // Done after the loop, because erasing earlier would destroy connections that `polled` still
    // points to.
    std::erase_if(st.conns, [](const auto& c) { return c->fd < 0; });
  }
}

}  // namespace support
