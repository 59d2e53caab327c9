// URL splitting with the rules of the common URL parsers, so that an endpoint is read the same
// way here as by the rest of the CLI family.
#include "namespaces/url.hpp"

#include <cctype>

namespace namespaces {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

base::Error parseError(std::string_view text, std::string_view reason) {
  return base::Error("parse \"" + std::string(text) + "\": " + std::string(reason));
}

// ":digits" or "" (a bare ":" counts as an empty port).
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  // Text after a closing bracket arrives here too: "[::1]x" yields "x", which is refused for
  // lacking the colon.
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (!isDigit(c)) return false;
  }
  return true;
}

int unhex(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters that may stand unescaped in a host name.
bool hostChar(unsigned char c) {
  // The parameter is unsigned so that UTF-8 bytes compare as 0x80 and above. The ':' in the list
  // below lets an IPv6 name such as "::1" through once its brackets are gone.
  if (c >= 0x80 || isLetter(static_cast<char>(c)) || isDigit(static_cast<char>(c))) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '[': case ']':
      return true;
    default:
      return false;
  }
}

// Decodes percent escapes in a host; only non-ASCII bytes and "%25" may be escaped there, so a
// host can never smuggle "/", "@" or "?" into a URL built from it.
base::Result<std::string> unescapeHost(std::string_view text, std::string_view host) {
  std::string out;
  for (std::size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c == '%') {
      // substr stops at the end of the host, so a cut-off escape such as "%4" is shorter than
      // three characters and fails through the -1 values.
      std::string_view escape = host.substr(i, 3);
      int hi = escape.size() == 3 ? unhex(escape[1]) : -1;
      int lo = escape.size() == 3 ? unhex(escape[2]) : -1;
      // A high digit below 8 means an ASCII byte: "%41" is refused although it is valid hex, "%25"
      // becomes "%", and "%C3" becomes the byte 0xC3.
      if (hi < 0 || lo < 0 || (hi < 8 && escape != "%25")) {
        return base::Fail(parseError(text, "invalid URL escape \"" + std::string(escape) + "\""));
      }
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
      continue;
    }
    if (!hostChar(static_cast<unsigned char>(c))) {
      return base::Fail(
          parseError(text, "invalid character \"" + std::string(1, c) + "\" in host name"));
    }
    out += c;
  }
  return out;
}

// Fills url.host and url.port and leaves the other fields alone. Anything up to the last '@' is
// user information and is dropped. `text` is the whole URL and serves only the error messages.
base::Error parseAuthority(std::string_view text, std::string_view authority, Url& url) {
  auto at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view name = host;
  std::string_view colonPort;
  if (!host.empty() && host[0] == '[') {
    auto close = host.rfind(']');
    if (close == std::string_view::npos) return parseError(text, "missing ']' in host");
    colonPort = host.substr(close + 1);
    // For "[::1]:6443" `close` is 4, so the name is "::1" and colonPort is ":6443"; the colons
    // inside the brackets never reach the port search below.
    name = host.substr(1, close - 1);
  } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    colonPort = host.substr(colon);
    name = host.substr(0, colon);
  }
  if (!validOptionalPort(colonPort)) {
    return parseError(text, "invalid port \"" + std::string(colonPort) + "\" after host");
  }
  auto decoded = unescapeHost(text, name);
  if (!decoded) return decoded.error();
  url.host = std::move(*decoded);
  url.port = colonPort.empty() ? "" : std::string(colonPort.substr(1));
  return {};
}

}  // namespace

base::Result<Url> ParseUrl(std::string_view text) {
  for (char c : text) {
    // The cast keeps bytes of 0x80 and above from turning negative where char is signed, which
    // would make them look like control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return base::Fail(parseError(text, "net/url: invalid control character in URL"));
    }
  }
  std::string_view rest = text.substr(0, text.find('#'));
  Url url;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (isLetter(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return base::Fail(parseError(text, "missing protocol scheme"));
      for (char s : rest.substr(0, i)) {
        url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(s)));
      }
      rest.remove_prefix(i + 1);
    }
    break;
  }
  rest = rest.substr(0, rest.find('?'));
  if (rest.empty() || rest[0] != '/') {
    if (!url.scheme.empty()) return url;  // opaque, as in "mailto:x"
    auto colon = rest.find(':');
    if (colon != std::string_view::npos && colon < rest.find('/')) {
      return base::Fail(parseError(text, "first path segment in URL cannot contain colon"));
    }
  }
  if ((!url.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    if (auto error = parseAuthority(text, rest.substr(0, slash), url)) return base::Fail(error);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  url.path = std::string(rest);
  return url;
}

// Expects the host without brackets, as Url::host holds it: "::1" and "6443" give "[::1]:6443",
// and an already bracketed host would get a second pair.
std::string JoinHostPort(std::string_view host, std::string_view port) {
  if (host.find(':') != std::string_view::npos) {
    return "[" + std::string(host) + "]:" + std::string(port);
  }
  return std::string(host) + ":" + std::string(port);
}

}  // namespace namespaces
