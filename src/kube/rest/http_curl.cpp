// The libcurl transport: the only file that sees libcurl.
#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>

#include "base/url.hpp"
#include "kube/rest/curl_api.hpp"
#include "kube/rest/ssl_api.hpp"
#include "kube/rest/transport.hpp"

namespace kube {
namespace {

// The loaded libcurl: NewCurlTransport has loaded it before any transport exists.
const curl::Api& lib() { return **curl::Load(); }
// The loaded TLS library: loaded with libcurl, before any transport exists.
const ssl::Api& tlsLib() { return **ssl::Load(); }

// What the certificate verification saw, for messages kubectl users know.
struct VerifyInfo {
  int error = 0;                      // first X509_V_ERR_* seen, 0 = none
  std::vector<std::string> dnsNames;  // subjectAltName DNS entries of the leaf
  std::vector<std::string> ipNames;   // subjectAltName IP entries of the leaf
};

int verifyInfoIndex() {
  static const int index =
      tlsLib().get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void recordNames(X509* cert, VerifyInfo& info) {
  info.dnsNames.clear();
  info.ipNames.clear();
  auto* names = static_cast<GENERAL_NAMES*>(
      tlsLib().x509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (!names) return;
  for (int i = 0; i < tlsLib().sk_num(reinterpret_cast<const OPENSSL_STACK*>(names)); ++i) {
    const auto* name = static_cast<const GENERAL_NAME*>(
        tlsLib().sk_value(reinterpret_cast<const OPENSSL_STACK*>(names), i));
    if (name->type == GEN_DNS) {
      const ASN1_STRING* s = name->d.dNSName;
      info.dnsNames.emplace_back(reinterpret_cast<const char*>(tlsLib().asn1_string_get0_data(s)),
                                 static_cast<size_t>(tlsLib().asn1_string_length(s)));
    } else if (name->type == GEN_IPADD) {
      const ASN1_STRING* s = name->d.iPAddress;
      char text[INET6_ADDRSTRLEN] = {};
      int len = tlsLib().asn1_string_length(s);
      if (len == 4 || len == 16) {
        ::inet_ntop(len == 4 ? AF_INET : AF_INET6, tlsLib().asn1_string_get0_data(s), text,
                    sizeof text);
        info.ipNames.emplace_back(text);
      }
    }
  }
  tlsLib().general_names_free(names);
}

int verifyCallback(int ok, X509_STORE_CTX* store) {
  auto* ssl =
      static_cast<SSL*>(tlsLib().store_ctx_get_ex_data(store, tlsLib().store_ctx_ssl_index()));
  auto* info = ssl ? static_cast<VerifyInfo*>(
                         tlsLib().ctx_get_ex_data(tlsLib().get_ssl_ctx(ssl), verifyInfoIndex()))
                   : nullptr;
  if (info) {
    if (!ok && info->error == 0) info->error = tlsLib().store_ctx_get_error(store);
    if (tlsLib().store_ctx_get_error_depth(store) == 0) {
      if (X509* leaf = tlsLib().store_ctx_get_current_cert(store)) recordNames(leaf, *info);
    }
  }
  return ok;
}

CURLcode sslContextCallback(CURL*, void* sslCtx, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(sslCtx);
  tlsLib().ctx_set_ex_data(ctx, verifyInfoIndex(), user);
  tlsLib().ctx_set_verify(ctx, tlsLib().ctx_get_verify_mode(ctx), verifyCallback);
  return CURLE_OK;
}

// The state of one exchange, shared with the callbacks.
struct Exchange {
  TransportResponse response;
  const BodySink* sink = nullptr;
  const SizeSink* sizeSink = nullptr;
  base::Error sinkError;
  bool outOfMemory = false;
  bool headersDone = false;
  size_t bodyBytes = 0;
  // Stall detection: once the request is about to go out, the exchange is dropped when no byte
  // has moved either way for stallTimeout.
  std::chrono::seconds stallTimeout{30};
  std::chrono::steady_clock::time_point started;       // when the transfer began
  std::chrono::steady_clock::time_point lastActivity;  // the request sent, or the last byte
  curl_off_t moved = 0;  // bytes received and sent by lastActivity, as curl counts them
  bool requestSent = false;
  CURL* handle = nullptr;
};

std::string_view trimLine(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
    s.remove_suffix(1);
  return s;
}

size_t headerCallback(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  ex.lastActivity = std::chrono::steady_clock::now();  // header bytes are no stall either
  std::string_view line = trimLine(std::string_view(data, size * count));
  if (line.starts_with("HTTP/")) {
    // A new status line (after 1xx replies or redirects) starts a new header block.
    ex.response.headers.clear();
    ex.headersDone = false;
    size_t sp1 = line.find(' ');
    ex.response.statusCode =
        sp1 == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp1 + 1, 3)).c_str());
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    ex.response.reason = sp2 == std::string_view::npos ? "" : std::string(line.substr(sp2 + 1));
  } else if (line.empty()) {
    ex.headersDone = ex.response.statusCode >= 200;
    const bool sunk = ex.sink && ex.response.statusCode >= 200 && ex.response.statusCode < 300;
    if (sunk && ex.sizeSink) {
      std::string length = FindHeader(ex.response.headers, "Content-Length");
      char* end = nullptr;
      unsigned long long n = std::strtoull(length.c_str(), &end, 10);
      if (!length.empty() && end && *end == '\0') (*ex.sizeSink)(n);
    }
    if (ex.headersDone && !ex.sink) {
      std::string length = FindHeader(ex.response.headers, "Content-Length");
      // Reserve for the announced size (bounded, the announcement is the server's word), plus
      // room for the padding a vectorised JSON parser wants after the body, so the caller can
      // parse it in place instead of copying a large reply once more.
      if (!length.empty()) {
        unsigned long long n = std::strtoull(length.c_str(), nullptr, 10);
        if (n <= (1ULL << 30)) ex.response.body.reserve(static_cast<size_t>(n) + 64);
      }
    }
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    ex.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

size_t writeCallback(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  std::string_view chunk(data, size * count);
  ex.bodyBytes += chunk.size();
  if (ex.sink && ex.response.statusCode >= 200 && ex.response.statusCode < 300) {
    ex.sinkError = (*ex.sink)(chunk);
    return ex.sinkError ? 0 : chunk.size();
  }
  try {
    ex.response.body.append(chunk);
  } catch (const std::bad_alloc&) {
    ex.outOfMemory = true;
    return 0;
  }
  return chunk.size();
}

// Starts the stall clock when curl is about to send the request (connecting and the TLS
// handshake have a timeout of their own); false before then.
bool requestSent(Exchange& ex) {
  if (ex.requestSent) return true;
  curl_off_t pretransfer = 0;
  lib().easy_getinfo(ex.handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  if (pretransfer == 0) return false;
  ex.requestSent = true;
  ex.lastActivity = std::max(ex.lastActivity, ex.started + std::chrono::microseconds(pretransfer));
  return true;
}

// Aborts a transfer once no byte has been received or sent for stallTimeout since the request
// went out. The clock restarts with every byte, so a server that falls silent half way through
// a reply is dropped as soon as it has been silent that long, however much came before.
int progressCallback(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto& ex = *static_cast<Exchange*>(user);
  if (!requestSent(ex)) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (dlnow + ulnow != ex.moved) {
    ex.moved = dlnow + ulnow;
    ex.lastActivity = now;
  }
  return now - ex.lastActivity >= ex.stallTimeout ? 1 : 0;
}

std::string verifyMessage(const VerifyInfo& info, const std::string& host, const char* curlText) {
  std::string base = "tls: failed to verify certificate: x509: ";
  switch (info.error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return base + "certificate signed by unknown authority";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return base + "certificate has expired or is not yet valid";
    case 0: break;
    default: return base + tlsLib().x509_verify_cert_error_string(info.error);
  }
  // The chain was fine, so the name did not match.
  bool isIp = host.find(':') != std::string::npos ||
              host.find_first_not_of("0123456789.") == std::string::npos;
  const auto& names = isIp ? info.ipNames : info.dnsNames;
  if (names.empty()) {
    if (std::strstr(curlText, "match") == nullptr) return base + curlText;
    return base + "certificate is not valid for any names, but wanted to match " + host;
  }
  std::string list;
  for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
  return base + "certificate is valid for " + list + ", not " + host;
}

// What the message of a failed exchange is made from.
struct Failure {
  CURLcode code = CURLE_OK;
  std::string server;          // "host:port", as every message names it
  std::string host;            // the URL's host
  std::string verifiedName;    // the name the server's certificate had to match
  std::string detail;          // curl's own words for the failure
  long osErrno = 0;            // the system's error, 0 when none
  bool connected = false;      // the TCP connection was made
  bool handshaken = false;     // the TLS handshake was done
  bool https = false;          // the URL's scheme is https
  bool viaProxy = false;       // the connection goes through a proxy
  bool headersDone = false;    // the reply's headers had all arrived
  bool bodyDelivered = false;  // part of the body had gone to the caller's sink
  bool outOfMemory = false;    // the body did not fit in memory
  std::chrono::seconds stallTimeout{};
  const VerifyInfo* verify = nullptr;  // what the certificate check saw
};

std::string connectPrefix(const Failure& f) {
  return "Unable to connect to the server " + f.server + ": ";
}

std::string readPrefix(const Failure& f) {
  return "error reading the reply of the server " + f.server + ": ";
}

std::string stalledMessage(const Failure& f) {
  return readPrefix(f) + "no data received for " + std::to_string(f.stallTimeout.count()) +
         "s (the server stalled)";
}

// A TCP connection that could not be made.
std::string connectFailedMessage(const Failure& f) {
  if (f.osErrno == ECONNREFUSED && !f.viaProxy) {
    return "The connection to the server " + f.server +
           " was refused - did you specify the right host or port?";
  }
  if (f.osErrno) {
    return base::SystemError(connectPrefix(f) + "dial tcp " + f.server + ": connect",
                             static_cast<int>(f.osErrno))
        .Message();
  }
  return connectPrefix(f) + "dial tcp " + f.server + ": connect: " + f.detail;
}

// curl's timeout: of the connection, of the handshake, or (past both) a stall.
std::string timedOutMessage(const Failure& f) {
  if (!f.connected) return connectPrefix(f) + "dial tcp " + f.server + ": i/o timeout";
  if (!f.handshaken && f.https) return connectPrefix(f) + "net/http: TLS handshake timeout";
  return stalledMessage(f);
}

// A connection lost while sending the request or reading the reply.
std::string connectionLostMessage(const Failure& f) {
  const bool reset = f.osErrno == ECONNRESET || f.detail.find("reset") != std::string::npos;
  const std::string detail = reset ? "read: connection reset by peer" : f.detail;
  return (f.headersDone ? readPrefix(f) : connectPrefix(f)) + detail;
}

// The message of a failed exchange, in kubectl's words where kubectl has some.
std::string failureMessage(const Failure& f) {
  switch (f.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return connectPrefix(f) + "dial tcp: lookup " + f.host + ": no such host";
    case CURLE_COULDNT_RESOLVE_PROXY: return connectPrefix(f) + "proxyconnect tcp: " + f.detail;
    case CURLE_COULDNT_CONNECT: return connectFailedMessage(f);
    case CURLE_PEER_FAILED_VERIFICATION:
      return connectPrefix(f) + verifyMessage(*f.verify, f.verifiedName, f.detail.c_str());
    case CURLE_ABORTED_BY_CALLBACK: return stalledMessage(f);
    case CURLE_OPERATION_TIMEDOUT: return timedOutMessage(f);
    case CURLE_GOT_NOTHING:
      return connectPrefix(f) + "EOF (the server closed the connection without a reply)";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return connectionLostMessage(f);
    case CURLE_PARTIAL_FILE: return readPrefix(f) + "unexpected EOF: " + f.detail;
    case CURLE_WRITE_ERROR:
      return readPrefix(f) + (f.outOfMemory ? "reply too large to hold in memory" : f.detail);
    case CURLE_BAD_CONTENT_ENCODING: return readPrefix(f) + "bad compressed body: " + f.detail;
    case CURLE_SSL_CONNECT_ERROR: return connectPrefix(f) + "TLS handshake failed: " + f.detail;
    default: return (f.headersDone ? readPrefix(f) : connectPrefix(f)) + f.detail;
  }
}

// Whether kubectl would send a GET again after the failure: the server closed or reset the
// connection before any of its reply arrived.
bool isRetryable(const Failure& f) {
  switch (f.code) {
    case CURLE_GOT_NOTHING: return true;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return !f.bodyDelivered && !f.headersDone;
    default: return false;
  }
}

class CurlTransport : public Transport {
 public:
  explicit CurlTransport(TransportOptions options) : options_(std::move(options)) {
    handle_ = lib().easy_init();
  }
  ~CurlTransport() override {
    if (handle_) lib().easy_cleanup(handle_);
  }

  base::Result<TransportResponse> RoundTrip(const TransportRequest& request) override;

 private:
  // Sets every option of the exchange on the handle; setting an option cannot fail here.
  void setup(const TransportRequest& request, const base::Url& url, Exchange& ex);
  void setTarget(const TransportRequest& request, const base::Url& url);
  void setCallbacks(Exchange& ex);
  void setConnection();
  void setTls();
  // Frees the lists the handle used for the exchange just made.
  void freeLists();
  Failure describeFailure(CURLcode code, const base::Url& url, const Exchange& ex) const;

  TransportOptions options_;
  CURL* handle_ = nullptr;
  VerifyInfo verify_;
  curl_slist* headers_ = nullptr;
  curl_slist* connectTo_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

void CurlTransport::setup(const TransportRequest& request, const base::Url& url, Exchange& ex) {
  lib().easy_reset(handle_);  // keeps the connection cache
  errorBuffer_[0] = '\0';
  setTarget(request, url);
  setCallbacks(ex);
  setConnection();
  setTls();
}

// The URL, method and headers.
void CurlTransport::setTarget(const TransportRequest& request, const base::Url& url) {
  CURL* h = handle_;
  std::string target = url.String();
  const std::string& serverName = options_.tls.serverName;
  if (!serverName.empty() && url.scheme == "https") {
    // SNI and the verified name come from the URL host: put the server name there and
    // connect to the real address.
    base::Url named = url;
    named.host = serverName;
    named.port = url.PortOrDefault();
    target = named.String();
    std::string connectTo =
        base::JoinHostPort(serverName, named.port) + ":" + base::JoinHostPort(url.host, named.port);
    connectTo_ = lib().slist_append(nullptr, connectTo.c_str());
    lib().easy_setopt(h, CURLOPT_CONNECT_TO, connectTo_);
    headers_ = lib().slist_append(headers_, ("Host: " + url.HostPort()).c_str());
  }
  for (const auto& [name, value] : request.headers) {
    headers_ = lib().slist_append(headers_, (name + ": " + value).c_str());
  }
  lib().easy_setopt(h, CURLOPT_URL, target.c_str());
  lib().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  lib().easy_setopt(h, CURLOPT_CUSTOMREQUEST,
                    request.method == "GET" ? nullptr : request.method.c_str());
  lib().easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
}

// The callbacks that fill `ex`, and the stall check.
void CurlTransport::setCallbacks(Exchange& ex) {
  CURL* h = handle_;
  ex.handle = h;
  ex.stallTimeout = options_.stallTimeout;
  lib().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib().easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
  lib().easy_setopt(h, CURLOPT_HEADERFUNCTION, headerCallback);
  lib().easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  lib().easy_setopt(h, CURLOPT_WRITEFUNCTION, writeCallback);
  lib().easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  lib().easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
  lib().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progressCallback);
  lib().easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
  lib().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

// The connect timeout, keep-alive, compression and proxy.
void CurlTransport::setConnection() {
  CURL* h = handle_;
  lib().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                    static_cast<long>(options_.connectTimeout.count()));
  lib().easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  lib().easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!options_.disableCompression) lib().easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  if (!options_.proxyUrl.empty()) {
    std::string proxy = options_.proxyUrl;
    // The proxy resolves host names, as it does for kubectl.
    if (proxy.starts_with("socks5://")) proxy = "socks5h://" + proxy.substr(9);
    lib().easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  }
}

// TLS version, trusted CAs, client certificate, and the hook that records what the
// certificate check saw.
void CurlTransport::setTls() {
  CURL* h = handle_;
  const auto& tls = options_.tls;
  lib().easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  if (tls.insecure) {
    lib().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    lib().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  } else if (!tls.caPem.empty()) {
    curl_blob ca{const_cast<char*>(tls.caPem.data()), tls.caPem.size(), CURL_BLOB_COPY};
    lib().easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
    lib().easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  if (!tls.certPem.empty()) {
    curl_blob cert{const_cast<char*>(tls.certPem.data()), tls.certPem.size(), CURL_BLOB_COPY};
    curl_blob key{const_cast<char*>(tls.keyPem.data()), tls.keyPem.size(), CURL_BLOB_COPY};
    lib().easy_setopt(h, CURLOPT_SSLCERT_BLOB, &cert);
    lib().easy_setopt(h, CURLOPT_SSLCERTTYPE, "PEM");
    lib().easy_setopt(h, CURLOPT_SSLKEY_BLOB, &key);
    lib().easy_setopt(h, CURLOPT_SSLKEYTYPE, "PEM");
  }
  verify_ = {};
  lib().easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
  lib().easy_setopt(h, CURLOPT_SSL_CTX_DATA, &verify_);
}

void CurlTransport::freeLists() {
  lib().slist_free_all(headers_);
  lib().slist_free_all(connectTo_);
  headers_ = nullptr;
  connectTo_ = nullptr;
}

Failure CurlTransport::describeFailure(CURLcode code, const base::Url& url,
                                       const Exchange& ex) const {
  Failure f{.code = code,
            .server = base::JoinHostPort(url.host, url.PortOrDefault()),
            .host = url.host,
            .verifiedName = options_.tls.serverName.empty() ? url.host : options_.tls.serverName,
            .detail = errorBuffer_[0] ? errorBuffer_ : lib().easy_strerror(code),
            .https = url.scheme == "https",
            .viaProxy = !options_.proxyUrl.empty(),
            .headersDone = ex.headersDone,
            .bodyDelivered = ex.bodyBytes > 0 && ex.sink != nullptr,
            .outOfMemory = ex.outOfMemory,
            .stallTimeout = options_.stallTimeout,
            .verify = &verify_};
  lib().easy_getinfo(handle_, CURLINFO_OS_ERRNO, &f.osErrno);
  curl_off_t connected = 0, handshaken = 0;
  long localPort = 0;
  lib().easy_getinfo(handle_, CURLINFO_CONNECT_TIME_T, &connected);
  lib().easy_getinfo(handle_, CURLINFO_APPCONNECT_TIME_T, &handshaken);
  // curl records the connect time only once the TLS handshake is done too; a local port shows
  // that the TCP connection itself was made.
  lib().easy_getinfo(handle_, CURLINFO_LOCAL_PORT, &localPort);
  f.connected = connected != 0 || localPort != 0;
  f.handshaken = handshaken != 0;
  return f;
}

base::Result<TransportResponse> CurlTransport::RoundTrip(const TransportRequest& request) {
  if (!handle_) return base::Fail("curl_easy_init failed");
  auto url = base::ParseServerUrl(request.url);
  if (!url) return base::Fail(url.error());
  if (url->scheme != "https" && url->scheme != "http") {
    return base::Fail(request.method + " \"" + request.url + "\": unsupported protocol scheme \"" +
                      url->scheme + "\"");
  }
  Exchange ex;
  ex.sink = request.sink;
  ex.sizeSink = request.sizeSink;
  setup(request, *url, ex);
  ex.started = std::chrono::steady_clock::now();
  CURLcode code = lib().easy_perform(handle_);
  freeLists();
  if (code == CURLE_OK) {
    long status = 0;
    lib().easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    ex.response.statusCode = static_cast<int>(status);
    return std::move(ex.response);
  }
  if (ex.sinkError) return base::Fail(ex.sinkError);
  const Failure failure = describeFailure(code, *url, ex);
  base::Error error(failureMessage(failure));
  return base::Fail(isRetryable(failure) ? error.AsRetryable() : error);
}

// Checks the PEM material up front, so that mistakes show as configuration errors.
base::Error checkTls(const TlsClientConfig& tls) {
  if (tls.insecure && !tls.caPem.empty()) {
    return base::Error("specifying a root certificates file with the insecure flag is not allowed");
  }
  if (!tls.caPem.empty()) {
    BIO* bio = tlsLib().bio_new_mem_buf(tls.caPem.data(), static_cast<int>(tls.caPem.size()));
    X509* cert = tlsLib().pem_read_bio_x509(bio, nullptr, nullptr, nullptr);
    tlsLib().bio_free(bio);
    if (!cert)
      return base::Error("unable to load root certificates: unable to parse bytes as PEM block");
    tlsLib().x509_free(cert);
  }
  if (tls.certPem.empty() != tls.keyPem.empty()) {
    return base::Error("tls: client certificate and key must be given together");
  }
  if (!tls.certPem.empty()) {
    BIO* bio = tlsLib().bio_new_mem_buf(tls.certPem.data(), static_cast<int>(tls.certPem.size()));
    X509* cert = tlsLib().pem_read_bio_x509(bio, nullptr, nullptr, nullptr);
    tlsLib().bio_free(bio);
    if (!cert) return base::Error("tls: failed to find any PEM data in certificate input");
    bio = tlsLib().bio_new_mem_buf(tls.keyPem.data(), static_cast<int>(tls.keyPem.size()));
    EVP_PKEY* key = tlsLib().pem_read_bio_private_key(bio, nullptr, nullptr, nullptr);
    tlsLib().bio_free(bio);
    bool matches = key && tlsLib().x509_check_private_key(cert, key) == 1;
    tlsLib().x509_free(cert);
    tlsLib().evp_pkey_free(key);
    tlsLib().err_clear_error();
    if (!key) return base::Error("tls: failed to find any PEM data in key input");
    if (!matches) return base::Error("tls: private key does not match public key");
  }
  return {};
}

}  // namespace

namespace {

// Initialises libcurl and the TLS library once.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The TLS library's own clean-up at exit only frees memory the process gives back anyway,
    // and costs a millisecond at every exit.
    tlsLib().init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    lib().global_init(CURL_GLOBAL_DEFAULT);
  });
}

}  // namespace

base::Result<std::unique_ptr<Transport>> NewCurlTransport(const TransportOptions& options) {
  if (const auto& loaded = curl::Load(); !loaded) return base::Fail(loaded.error());
  if (const auto& loaded = ssl::Load(); !loaded) return base::Fail(loaded.error());
  initCurl();
  if (auto err = checkTls(options.tls)) return base::Fail(err);
  return std::make_unique<CurlTransport>(options);
}

}  // namespace kube
