// Turning an API server's non-2xx reply into an error worded as kubectl words it.
#pragma once

#include <string_view>

#include "base/error.hpp"
#include "kube/rest/transport.hpp"

namespace kube {

// The error for a reply with status `statusCode`: the `message` of a Status "Failure" body when
// there is one (401 "Unauthorized", 403 the server's text, 410 the expired-continue text), else
//   401 the server has asked for the client to provide credentials
//   403 the body text
//   404 the server could not find the requested resource
//   400 the server rejected our request for an unknown reason
//   429 the server has received too many requests and has asked us to try again later
//   503 the server is currently unable to handle the request
//   5xx an error on the server ("<body>") has prevented the request from succeeding
//   else the server responded with the status code N but did not return more information
// followed by " (get <resource>)" when `resource` is not empty. <body> is the first 2048 bytes,
// trimmed, when Content-Type is text/* or missing, else "unknown".
base::Error ErrorFromReply(int statusCode, const HeaderList& headers, std::string_view body,
                           std::string_view resource = "");

}  // namespace kube
