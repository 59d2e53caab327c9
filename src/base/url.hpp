// URLs: splitting endpoint and server URLs, and joining host and port.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// The parts of an absolute or relative URL. Userinfo ("user:pass@") is dropped on parsing so
// that it can never end up in a message.
struct Url {
  std::string scheme = {};    // lower-cased, "" when there is none
  std::string host = {};      // host name without port and brackets, case kept; "" when none
  std::string port = {};      // digits after the host, "" when none
  std::string path = {};      // everything after the authority, before "?" and "#" (still escaped)
  std::string query = {};     // after "?", without it; "" when none
  std::string fragment = {};  // after "#", without it

  // The host with its port: "h:8443", "[::1]:443", or the bare (bracketed) host without a port.
  std::string HostPort() const;
  // The port, or the scheme's default ("443" for https, "80" for http) when none was given.
  std::string PortOrDefault() const;
  // The URL as text: scheme://host[:port]path[?query][#fragment].
  std::string String() const;
};

// Splits `text` the way common URL parsers do: "scheme://user@host:port/path?query#fragment",
// where a text without "//" has no host ("example.com" is a path). Fails with
// "parse \"<text>\": <reason>" on control characters, a missing scheme before ":", an
// unclosed "[", a non-numeric port, or a host character that cannot appear in a host name.
base::Result<Url> ParseUrl(std::string_view text);

// An API server or proxy URL: ParseUrl's rules, where a text without "://" is
// "host[:port][/path]" (no scheme), and stricter: fails, naming the text, on an empty text,
// spaces, an invalid scheme, an empty host, an IPv6 address without brackets or a port
// above 65535:
//   parse "https://h:x": invalid port ":x" after host
base::Result<Url> ParseServerUrl(std::string_view text);

// `host` in square brackets when it is an IPv6 address ("::1" -> "[::1]"), else unchanged.
std::string BracketHost(std::string_view host);

// "host:port", with square brackets around a `host` that contains ":" (IPv6).
std::string JoinHostPort(std::string_view host, std::string_view port);

}  // namespace base
