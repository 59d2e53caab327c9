// URL parsing and building: server URLs from kubeconfig files, host and port joining with IPv6
// brackets, and query escaping.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace kube {

// A parsed absolute or scheme-less URL. Userinfo ("user:pass@") is dropped on parsing so that
// it can never end up in a message.
struct Url {
  std::string scheme = {};    // lower-cased: "https"; "" when the text had none
  std::string host = {};      // host name or IP address, without IPv6 brackets
  std::string port = {};      // "" when the text had none
  std::string path = {};      // "/k8s/clusters/c1" as written (still escaped); may be ""
  std::string query = {};     // after "?", without it; "" when none
  std::string fragment = {};  // after "#", without it

  // The host with its port: "h:8443", "[::1]:443", or the bare (bracketed) host without a port.
  std::string HostPort() const;
  // The port, or the scheme's default ("443" for https, "80" for http) when none was given.
  std::string PortOrDefault() const;
  // The URL as text: scheme://host[:port]path[?query][#fragment].
  std::string String() const;
};

// Parses `text` as a URL. Fails, naming the text, on an empty text, spaces or control
// characters, an empty host, unbalanced IPv6 brackets or a non-numeric or out-of-range port:
//   parse "https://h:x": invalid port ":x" after host
base::Result<Url> ParseUrl(std::string_view text);

// `host` in square brackets when it is an IPv6 address ("::1" -> "[::1]"), else unchanged.
std::string BracketHost(std::string_view host);

// `host` ":" `port`, with an IPv6 host in brackets: ("::1", "443") -> "[::1]:443".
std::string JoinHostPort(std::string_view host, std::string_view port);

// `host` without surrounding brackets: "[::1]" -> "::1".
std::string StripBrackets(std::string_view host);

// Form-encoding of one query key or value: unreserved characters (A-Z a-z 0-9 - _ . ~) stay,
// a space becomes "+", every other byte "%XX" (upper-case hex): "a=b,c" -> "a%3Db%2Cc".
std::string QueryEscape(std::string_view text);

// Escaping of one path segment: unreserved characters and "!$&'()*+,;=:@" stay, others "%XX".
std::string PathEscape(std::string_view segment);

// "k1=v1&k2=v2" from `params`, each part QueryEscape'd, sorted by key (stable for equal keys);
// parameters with an empty value are kept ("k=").
std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> params);

}  // namespace kube
