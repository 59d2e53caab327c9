/*
 * Chooses the error text for a failed reply by preference: the server's own Status message, then a
 * sentence for the status code, then a generic one carrying the number. The body is read as JSON
 * first; when that gives no message, its plain text is quoted for a 403 and for 5xx codes without
 * a sentence of their own.
 */
#include "kube/rest/status_error.hpp"

#include <cctype>
#include <nlohmann/json.hpp>

namespace kube {
namespace {

// The `message` of a Status "Failure" body, "" when the body is something else.
std::string statusMessage(std::string_view body) {
  // The false argument turns exceptions off, so a body that is not JSON comes back as a discarded
  // value.
  auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return "";
  auto field = [&](const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (field("kind") != "Status" || field("status") != "Failure") return "";
  return field("message");
}

std::string bodyExcerpt(const HeaderList& headers, std::string_view body) {
  std::string type = FindHeader(headers, "Content-Type");
  if (!type.empty() && !type.starts_with("text/")) return "unknown";
  // The cut comes before the trim, so a 3000-byte body starting with ten spaces yields at most
  // 2038 bytes.
  body = body.substr(0, 2048);
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.front())))
    body.remove_prefix(1);
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back())))
    body.remove_suffix(1);
  return std::string(body);
}

}  // namespace

base::Error ErrorFromReply(int statusCode, const HeaderList& headers, std::string_view body,
                           std::string_view resource) {
  std::string message = statusMessage(body);
  // The server's message is returned verbatim; the resource suffix is added only to the texts
  // composed below.
  if (!message.empty()) return base::Error(message);
  switch (statusCode) {
    case 401: message = "the server has asked for the client to provide credentials"; break;
    // Passing no headers makes the type look missing, so the text is quoted whatever Content-Type
    // the reply had.
    case 403: message = bodyExcerpt({}, body); break;
    case 404: message = "the server could not find the requested resource"; break;
    case 400: message = "the server rejected our request for an unknown reason"; break;
    case 409: message = "the server reported a conflict"; break;
    case 429:
      message = "the server has received too many requests and has asked us to try again later";
      break;
    case 503: message = "the server is currently unable to handle the request"; break;
    case 504:
      message =
          "the server was unable to return a response in the time allotted, but may still be "
          "processing the request";
      break;
    default:
      if (statusCode >= 500) {
        message = "an error on the server (\"" + bodyExcerpt(headers, body) +
                  "\") has prevented the request from succeeding";
      } else {
        message = "the server responded with the status code " + std::to_string(statusCode) +
                  " but did not return more information";
      }
  }
  // Only a 403 with a blank body gets here without a message.
  if (message.empty())
    message = "the server responded with the status code " + std::to_string(statusCode) +
              " but did not return more information";
  if (!resource.empty()) message += " (get " + std::string(resource) + ")";
  return base::Error(message);
}

}  // namespace kube
