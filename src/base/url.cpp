// URL splitting with the rules of the common URL parsers, so that an endpoint is read the same
// way here as by the rest of the CLI family; server URLs add the checks of the Kubernetes
// clients on top.
#include "base/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace base {
namespace {

// ASCII only and independent of the locale, so a byte from 0x80 up is neither a letter nor a
// digit, whether `char` is signed or not.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

base::Error parseError(std::string_view text, std::string_view reason) {
  return base::Error("parse \"" + std::string(text) + "\": " + std::string(reason));
}

// ":digits" or "" (a bare ":" counts as an empty port).
bool validOptionalPort(std::string_view port) {
  // Only the form counts here: ":99999" passes, and ParseServerUrl applies the upper limit. Text
  // that does not begin with a colon fails, which is how the "x" of "[::1]x" is refused.
  return port.empty() || (port[0] == ':' && std::ranges::all_of(port.substr(1), isDigit));
}

// Characters that may stand unescaped in a host name.
bool hostChar(char c) {
  return static_cast<unsigned char>(c) >= 0x80 || isLetter(c) || isDigit(c) ||
         std::string_view("-._~!$&'()*+,;=:[]").contains(c);
}

// Decodes percent escapes in a host; only non-ASCII bytes and "%25" may be escaped there, so a
// host can never smuggle "/", "@" or "?" into a URL built from it.
base::Result<std::string> unescapeHost(std::string_view text, std::string_view host) {
  std::string out;
  for (std::size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c == '%') {
      // Near the end of the host the cut is shorter than 3, so the size test has to come before
      // from_chars. That call must stop at `end`, which refuses "%4g"; "%C3" gives the byte 0xC3,
      // while "%41" is refused as ASCII.
      const std::string_view escape = host.substr(i, 3);
      const char* end = escape.data() + escape.size();
      unsigned byte = 0;
      if (escape.size() < 3 || std::from_chars(escape.data() + 1, end, byte, 16).ptr != end ||
          (byte < 0x80 && escape != "%25")) {
        return base::Fail(parseError(text, "invalid URL escape \"" + std::string(escape) + "\""));
      }
      out += static_cast<char>(byte);
      // With the loop's own increment this passes all three characters of the escape.
      i += 2;
      continue;
    }
    if (!hostChar(c)) {
      return base::Fail(
          parseError(text, "invalid character \"" + std::string(1, c) + "\" in host name"));
    }
    out += c;
  }
  return out;
}

base::Error parseAuthority(std::string_view text, std::string_view authority, Url& url) {
  // The last "@" ends the userinfo, so "a@b@h" has the host "h"; what stands before it is dropped
  // unchecked.
  auto at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view name = host;
  std::string_view colonPort;
  if (!host.empty() && host[0] == '[') {
    auto close = host.rfind(']');
    if (close == std::string_view::npos) return parseError(text, "missing ']' in host");
    // For "[::1]:443" `close` is 4, which leaves ":443" as colonPort and "::1" as name.
    colonPort = host.substr(close + 1);
    name = host.substr(1, close - 1);
  } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    colonPort = host.substr(colon);
    name = host.substr(0, colon);
  }
  if (!validOptionalPort(colonPort)) {
    return parseError(text, "invalid port \"" + std::string(colonPort) + "\" after host");
  }
  // Decoding comes after the splits at "@", the brackets and ":", so a decoded byte cannot move
  // those borders.
  auto decoded = unescapeHost(text, name);
  if (!decoded) return decoded.error();
  url.host = std::move(*decoded);
  // A bare ":" ends up as an empty port, the same as no port at all.
  url.port = colonPort.empty() ? "" : std::string(colonPort.substr(1));
  return {};
}

// ParseUrl with `shown` as the text that errors name.
base::Result<Url> split(std::string_view text, std::string_view shown) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return base::Fail(parseError(shown, "net/url: invalid control character in URL"));
    }
  }
  Url url;
  std::string_view rest = text;
  // The fragment is cut off first because it may itself hold "?" or ":": "a#b?c" has the fragment
  // "b?c" and no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (isLetter(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return base::Fail(parseError(shown, "missing protocol scheme"));
      for (char s : rest.substr(0, i)) {
        url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(s)));
      }
      rest.remove_prefix(i + 1);
    }
    break;
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.empty() || rest[0] != '/') {
    if (!url.scheme.empty()) return url;  // opaque, as in "mailto:x"
    auto colon = rest.find(':');
    if (colon != std::string_view::npos && colon < rest.find('/')) {
      return base::Fail(parseError(shown, "first path segment in URL cannot contain colon"));
    }
  }
  if ((!url.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    if (auto error = parseAuthority(shown, rest.substr(0, slash), url)) return base::Fail(error);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  url.path = std::string(rest);
  return url;
}

}  // namespace

base::Result<Url> ParseUrl(std::string_view text) { return split(text, text); }

base::Result<Url> ParseServerUrl(std::string_view text) {
  if (text.empty()) return base::Fail(parseError(text, "empty url"));
  for (unsigned char c : text) {
    if (c <= ' ' || c == 0x7f) return base::Fail(parseError(text, "invalid character in URL"));
  }
  const std::size_t separator = text.find("://");
  std::string_view authority = text;
  if (separator != std::string_view::npos) {
    const std::string_view scheme = text.substr(0, separator);
    bool valid = !scheme.empty() && isLetter(scheme[0]);
    for (char c : scheme) {
      valid = valid && (isLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
    }
    if (!valid) return base::Fail(parseError(text, "missing protocol scheme"));
    authority.remove_prefix(separator + 3);
  }
  // Path, query and userinfo are taken off before colons are counted, so those in
  // "user:pass@h:1/a:b" do not make the host look like an IPv6 address.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.starts_with('[')) {
    // The two positions differ only when there are at least two colons: 0 and 1 for "::1", but 1
    // and 1 for "h:443", and npos twice when there is none.
    if (authority.find(':') != authority.rfind(':')) {
      return base::Fail(parseError(text, "IPv6 address must be in square brackets"));
    }
    if (authority.find(']') != std::string_view::npos) {
      return base::Fail(parseError(text, "unexpected ']' in host"));
    }
  }
  // Without a scheme the text starts with the host: read it as "//host...".
  auto url = separator == std::string_view::npos ? split("//" + std::string(text), text)
                                                 : split(text, text);
  if (!url) return url;
  if (url->host.empty()) return base::Fail(parseError(text, "missing host"));
  // The length test runs first and keeps stoi within int; split has already made sure that the
  // port holds digits only. Leading zeros count towards the length, so "000443" is refused.
  if (url->port.size() > 5 || (!url->port.empty() && std::stoi(url->port) > 65535)) {
    return base::Fail(parseError(text, "invalid port \":" + url->port + "\" after host"));
  }
  return url;
}

std::string Url::HostPort() const {
  return port.empty() ? BracketHost(host) : JoinHostPort(host, port);
}

std::string Url::PortOrDefault() const {
  if (!port.empty()) return port;
  // Every scheme but "http", the empty one included, gets 443. The comparison relies on the
  // lower-casing done in split.
  return scheme == "http" ? "80" : "443";
}

std::string Url::String() const {
  // Without a scheme no "//" is written either, so the result "h:1/x" is a form that
  // ParseServerUrl reads but ParseUrl does not take as a host.
  std::string out = scheme.empty() ? "" : scheme + "://";
  out += HostPort() + path;
  if (!query.empty()) out += "?" + query;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

std::string BracketHost(std::string_view host) {
  // A colon is the only sign of IPv6 looked for. A host already in brackets is left alone, so
  // applying this twice adds no second pair.
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) {
    return "[" + std::string(host) + "]";
  }
  return std::string(host);
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  return BracketHost(host) + ":" + std::string(port);
}

}  // namespace base
