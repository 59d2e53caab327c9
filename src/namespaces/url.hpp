// The few URL operations the lookups need: splitting an endpoint URL and joining host and port.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace namespaces {

// The parts of an absolute or relative URL that the lookups read.
struct Url {
  std::string scheme = {};  // lower-cased, "" when there is none
  std::string host = {};    // host name without port and brackets, case kept; "" when none
  std::string port = {};    // digits after the host, "" when none
  std::string path = {};    // everything after the authority, before "?" and "#"
};

// Splits `text` the way common URL parsers do: "scheme://user@host:port/path?query#fragment",
// where a text without "//" has no host ("example.com" is a path). Fails with
// "parse \"<text>\": <reason>" on control characters, a missing scheme before ":", an
// unclosed "[", a non-numeric port, or a host character that cannot appear in a host name.
base::Result<Url> ParseUrl(std::string_view text);

// "host:port", with square brackets around a `host` that contains ":" (IPv6).
std::string JoinHostPort(std::string_view host, std::string_view port);

}  // namespace namespaces
