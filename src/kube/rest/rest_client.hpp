// API requests relative to the server URL: non-2xx replies become errors carrying the API
// server's Status message, and 429/5xx replies with Retry-After are retried as kubectl does.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "kube/rest/http_client.hpp"

namespace kube {

// When to retry a GET.
struct RetryPolicy {
  int maxRetries = 10;  // at most this many retries (11 requests)
  // Retry-After values above this are waited for this long only.
  std::chrono::seconds maxDelay = std::chrono::seconds(30);
  // Waits between attempts; empty = std::this_thread::sleep_for. Tests record instead.
  std::function<void(std::chrono::milliseconds)> sleep = {};
};

class RestClient {
 public:
  // A client for `config` (see HttpClient::New).
  static base::Result<std::unique_ptr<RestClient>> New(const RestConfig& config,
                                                       RetryPolicy retry = {});
  RestClient(std::unique_ptr<HttpClient> http, RetryPolicy retry = {});

  // GET of the server URL + `pathAndQuery` ("/apis/g/v/foos?limit=2"); the 2xx body, else
  // ErrorFromReply's message (`resource` like "foos.example.com" names what was asked).
  // 429 and 5xx replies with an integer Retry-After are retried after that many seconds
  // (capped), and a connection reset or closed before the reply after 1 s, at most
  // RetryPolicy::maxRetries times; the last reply decides.
  base::Result<std::string> Get(std::string_view pathAndQuery, std::string_view resource = "");

 private:
  std::unique_ptr<HttpClient> http_;
  RetryPolicy retry_;
};

}  // namespace kube
