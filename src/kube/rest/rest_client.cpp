/*
 * Fetches API server replies with GET and sorts each outcome into a body, an error or another try.
 * Connection errors and HTTP replies draw on one attempt counter in Get, and waits go through the
 * sleep function of the policy, which the constructor fills in when empty.
 */
#include "kube/rest/rest_client.hpp"

#include <cctype>
#include <thread>

#include "kube/rest/status_error.hpp"

namespace kube {
namespace {

// Retry-After as whole seconds, or -1 when missing or not an integer (then no retry).
long retryAfterSeconds(const HeaderList& headers) {
  std::string value = FindHeader(headers, "Retry-After");
  // Nine digits come to 999999999 at most, which fits even a 32-bit long, so std::stol below
  // cannot throw.
  if (value.empty() || value.size() > 9) return -1;
  for (unsigned char c : value) {
    if (!std::isdigit(c)) return -1;
  }
  return std::stol(value);
}

}  // namespace

base::Result<std::unique_ptr<RestClient>> RestClient::New(const RestConfig& config,
                                                          RetryPolicy retry) {
  auto http = HttpClient::New(config);
  if (!http) return base::Fail(http.error());
  return std::make_unique<RestClient>(std::move(*http), std::move(retry));
}

RestClient::RestClient(std::unique_ptr<HttpClient> http, RetryPolicy retry)
    : http_(std::move(http)), retry_(std::move(retry)) {
  if (!retry_.sleep) {
    retry_.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  }
}

base::Result<std::string> RestClient::Get(std::string_view pathAndQuery,
                                          std::string_view resource) {
  std::string url = http_->Config().host + std::string(pathAndQuery);
  for (int attempt = 0;; ++attempt) {
    auto reply = http_->Do("GET", url);
    bool last = attempt >= retry_.maxRetries;
    if (!reply) {
      if (!reply.error().Retryable() || last) return base::Fail(reply.error());
      retry_.sleep(std::chrono::seconds(1));
      continue;
    }
    int code = reply->statusCode;
    if (code >= 200 && code < 300) return std::move(reply->body);
    long wait = retryAfterSeconds(reply->headers);
    // A 503 without a usable Retry-After fails at once, while "0" is retried without delay. With
    // the default policy, "120" waits 30 seconds.
    if ((code == 429 || code >= 500) && wait >= 0 && !last) {
      auto delay = std::min(std::chrono::seconds(wait), retry_.maxDelay);
      retry_.sleep(delay);
      continue;
    }
    return base::Fail(ErrorFromReply(code, reply->headers, reply->body, resource));
  }
}

}  // namespace kube
