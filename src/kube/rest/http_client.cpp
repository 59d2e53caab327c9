/*
 * Turns a REST configuration into authenticated requests and hands them to a replaceable
 * transport. New rejects configurations it cannot serve, then builds the first transport; Get is a
 * plain call to Do. For each attempt Do asks authHeaders for the credentials first, because that
 * step may replace the transport when an exec plugin supplies a client certificate, and only then
 * sends. The transport, the certificate it was built with and the last token read from a file are
 * kept between requests.
 */
#include "kube/rest/http_client.hpp"

#include <cctype>

#include "base/base64.hpp"
#include "base/file.hpp"
#include "base/url.hpp"
#include "kube/rest/exec_credential.hpp"

namespace kube {
namespace {

constexpr auto kTokenFileRefresh = std::chrono::minutes(1);

// Fallback reason phrase for a reply that carries none, as HTTP/2 replies do. An unlisted code
// gives an empty string, and Do then shows the number alone.
std::string statusText(int code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// Impersonate-Extra-<key>: bytes that are not HTTP token characters, and "%", are %-encoded.
std::string extraHeaderKey(const std::string& key) {
  static constexpr std::string_view kTokenChars = "!#$&'*+-.^_`|~";
  std::string out;
  for (unsigned char c : key) {
    if (std::isalnum(c) || kTokenChars.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

HttpClient::HttpClient(RestConfig config, TransportFactory factory)
    : config_(std::move(config)), factory_(std::move(factory)) {}

// Defined here because the header only forward-declares ExecAuthenticator, and destroying the
// unique_ptr to it needs the complete type.
HttpClient::~HttpClient() = default;

base::Result<std::unique_ptr<HttpClient>> HttpClient::New(const RestConfig& config,
                                                          TransportFactory factory) {
  if (!config.authProvider.empty()) {
    return base::Fail("auth-provider \"" + config.authProvider + "\" of user \"" +
                      config.authInfoName +
                      "\" is not supported: use an exec credential plugin instead");
  }
  if (config.exec) {
    const std::string& version = config.exec->exec.apiVersion;
    if (version != "client.authentication.k8s.io/v1" &&
        version != "client.authentication.k8s.io/v1beta1") {
      return base::Fail("exec plugin: invalid apiVersion \"" + version + "\"");
    }
  }
  if (!factory) factory = NewCurlTransport;
  std::unique_ptr<HttpClient> client(new HttpClient(config, std::move(factory)));
  // Building the transport now, with the configured certificate, makes bad TLS settings fail in
  // New instead of at the first request.
  if (auto err = client->ensureTransport(config.tls.certPem, config.tls.keyPem)) {
    return base::Fail(err);
  }
  // Stays null without an exec section, which authHeaders tests before asking for a credential.
  if (config.exec) client->exec_ = std::make_unique<ExecAuthenticator>(*config.exec);
  return client;
}

// Makes sure the transport in use was built with this client certificate. An unchanged certificate
// returns early and keeps the open connections; only the certificate is compared, not the key. The
// first call always builds, even with an empty certificate, since there is no transport yet.
base::Error HttpClient::ensureTransport(const std::string& certPem, const std::string& keyPem) {
  if (transport_ && certPem == transportCert_) return {};
  TransportOptions options{.tls = config_.tls,
                           .proxyUrl = config_.proxyUrl,
                           .disableCompression = config_.disableCompression,
                           .connectTimeout = config_.connectTimeout,
                           .stallTimeout = config_.stallTimeout};
  options.tls.certPem = certPem;
  options.tls.keyPem = keyPem;
  // A new client certificate means new connections: the old transport and its pool go.
  auto transport = factory_(options);
  // The members change only after the factory succeeds, so a failure leaves the previous transport
  // and its certificate paired.
  if (!transport) return transport.error();
  transport_ = std::move(*transport);
  transportCert_ = certPem;
  return {};
}

base::Result<HttpClient::AuthHeaders> HttpClient::authHeaders(bool https) {
  AuthHeaders auth;
  HeaderList& headers = auth.headers;
  // The first source present wins: token file, token, basic auth, exec plugin. Over http none is
  // consulted, so usedExec stays false and a 401 is not retried.
  if (https) {
    if (!config_.bearerTokenFile.empty()) {
      auto now = std::chrono::steady_clock::now();
      // An empty cached token means nothing has been read yet. A token read at 0 s is reused at 59
      // s and read again by a request at 60 s.
      if (fileToken_.empty() || now - fileTokenRead_ >= kTokenFileRefresh) {
        auto text = base::ReadFile(config_.bearerTokenFile);
        // A failed refresh fails the request even if an older token is cached. The read time is
        // left alone, so the next request tries the file again.
        if (!text) return base::Fail(base::LowerCaseReason(text.error()));
        std::string token = *text;
        // Files often end in a newline, which must not end up inside the header value.
        while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back())))
          token.pop_back();
        size_t start = token.find_first_not_of(" \t\r\n");
        token = start == std::string::npos ? "" : token.substr(start);
        if (token.empty()) {
          return base::Fail("read empty token from file \"" + config_.bearerTokenFile + "\"");
        }
        fileToken_ = token;
        fileTokenRead_ = now;
      }
      headers.emplace_back("Authorization", "Bearer " + fileToken_);
    } else if (!config_.bearerToken.empty()) {
      headers.emplace_back("Authorization", "Bearer " + config_.bearerToken);
    } else if (!config_.username.empty() || !config_.password.empty()) {
      headers.emplace_back("Authorization", "Basic " + base::EncodeBase64(config_.username + ":" +
                                                                          config_.password));
    } else if (exec_) {
      auto cred = exec_->Get();
      if (!cred) return base::Fail(cred.error());
      auth.usedExec = true;
      if (!cred->token.empty()) headers.emplace_back("Authorization", "Bearer " + cred->token);
      // A credential with only a token leaves the transport as it is. With a certificate, the
      // switch has to happen here, before Do sends the request.
      if (!cred->certPem.empty()) {
        if (auto err = ensureTransport(cred->certPem, cred->keyPem)) {
          return base::Fail(err.Wrap("getting credentials"));
        }
      }
    }
  }
  const Impersonation& as = config_.impersonate;
  // The uid, groups and extra values are sent only together with a user name.
  if (!as.user.empty()) {
    headers.emplace_back("Impersonate-User", as.user);
    if (!as.uid.empty()) headers.emplace_back("Impersonate-Uid", as.uid);
    for (const auto& group : as.groups) headers.emplace_back("Impersonate-Group", group);
    for (const auto& [key, values] : as.extra) {
      // One header per value: a key with two values yields two headers of the same name.
      for (const auto& value : values) {
        headers.emplace_back("Impersonate-Extra-" + extraHeaderKey(key), value);
      }
    }
  }
  return auth;
}

base::Result<HttpResponse> HttpClient::Get(const std::string& url) { return Do("GET", url); }

base::Result<HttpResponse> HttpClient::Do(const std::string& method, const std::string& url,
                                          const HeaderList& extraHeaders, const BodySink* sink,
                                          const SizeSink* sizeSink) {
  auto parsed = base::ParseServerUrl(url);
  if (!parsed) return base::Fail(parsed.error());
  bool https = parsed->scheme == "https";
  base::Result<TransportResponse> reply = base::Fail("no attempt");
  // Twice at most: a 401 with an exec credential runs the plugin again for one more try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto auth = authHeaders(https);
    if (!auth) return base::Fail(auth.error());
    TransportRequest request{
        .method = method, .url = url, .headers = {}, .sink = sink, .sizeSink = sizeSink};
    request.headers.emplace_back("Accept", config_.accept);
    request.headers.emplace_back(
        "User-Agent", config_.userAgent.empty() ? DefaultUserAgent() : config_.userAgent);
    request.headers.insert(request.headers.end(), auth->headers.begin(), auth->headers.end());
    // Appended, not merged: a name already set above is listed twice.
    request.headers.insert(request.headers.end(), extraHeaders.begin(), extraHeaders.end());
    reply = transport_->RoundTrip(request);
    // Only a 401 to a plugin credential on the first attempt goes round again. Its body cannot
    // have reached the sink, which takes 2xx bodies only, so the caller never sees output from
    // both attempts.
    if (!reply || reply->statusCode != 401 || !auth->usedExec || attempt == 1) break;
    // Drops the refused credential, so that authHeaders obtains a fresh one on the next pass.
    exec_->Invalidate();
  }
  if (!reply) return base::Fail(reply.error());
  // The server's own phrase wins over the table. A 403 without one becomes "403 Forbidden", and an
  // unlisted 418 becomes just "418", with no trailing space.
  std::string reason = reply->reason.empty() ? statusText(reply->statusCode) : reply->reason;
  HttpResponse response{
      .statusCode = reply->statusCode,
      .status = std::to_string(reply->statusCode) + (reason.empty() ? "" : " " + reason),
      .headers = std::move(reply->headers),
      .body = std::move(reply->body)};
  return response;
}

}  // namespace kube
