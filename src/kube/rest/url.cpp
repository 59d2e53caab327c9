#include "kube/rest/url.hpp"

#include <algorithm>
#include <cctype>

namespace kube {
namespace {

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

void appendHex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

base::Error parseError(std::string_view text, const std::string& why) {
  return base::Error("parse \"" + std::string(text) + "\": " + why);
}

}  // namespace

std::string Url::HostPort() const {
  return port.empty() ? BracketHost(host) : JoinHostPort(host, port);
}

std::string Url::PortOrDefault() const {
  if (!port.empty()) return port;
  return scheme == "http" ? "80" : "443";
}

std::string Url::String() const {
  std::string out = scheme.empty() ? "" : scheme + "://";
  out += HostPort() + path;
  if (!query.empty()) out += "?" + query;
  if (!fragment.empty()) out += "#" + fragment;
  return out;
}

base::Result<Url> ParseUrl(std::string_view text) {
  if (text.empty()) return base::Fail(parseError(text, "empty url"));
  for (unsigned char c : text) {
    if (c <= ' ' || c == 0x7f) {
      return base::Fail(parseError(text, "invalid character in URL"));
    }
  }
  Url url;
  std::string_view rest = text;
  size_t schemeEnd = rest.find("://");
  if (schemeEnd != std::string_view::npos) {
    std::string_view scheme = rest.substr(0, schemeEnd);
    bool valid = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                 std::all_of(scheme.begin(), scheme.end(), [](char c) {
                   return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                          c == '.';
                 });
    if (!valid) return base::Fail(parseError(text, "missing protocol scheme"));
    url.scheme = scheme;
    std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    rest.remove_prefix(schemeEnd + 3);
  }
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    url.query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) url.path = rest.substr(slash);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);  // userinfo is never kept
  }
  std::string_view portText;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return base::Fail(parseError(text, "missing ']' in host"));
    }
    url.host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        return base::Fail(parseError(text, "invalid port \"" + std::string(after) +
                                               "\" after host"));
      }
      portText = after.substr(1);
      hasPort = true;
    }
  } else {
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      if (authority.find(':') != colon) {
        return base::Fail(parseError(text, "IPv6 address must be in square brackets"));
      }
      portText = authority.substr(colon + 1);
      hasPort = true;
      authority = authority.substr(0, colon);
    }
    if (authority.find(']') != std::string_view::npos) {
      return base::Fail(parseError(text, "unexpected ']' in host"));
    }
    url.host = authority;
  }
  if (hasPort) {
    bool digits = std::all_of(portText.begin(), portText.end(),
                              [](unsigned char c) { return std::isdigit(c); });
    if (!digits || portText.size() > 5 || (!portText.empty() && std::stoi(std::string(portText)) > 65535)) {
      return base::Fail(parseError(text, "invalid port \":" + std::string(portText) +
                                             "\" after host"));
    }
    url.port = portText;
  }
  if (url.host.empty()) return base::Fail(parseError(text, "missing host"));
  return url;
}

std::string BracketHost(std::string_view host) {
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) {
    return "[" + std::string(host) + "]";
  }
  return std::string(host);
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  return BracketHost(host) + ":" + std::string(port);
}

std::string StripBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return std::string(host.substr(1, host.size() - 2));
  }
  return std::string(host);
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      appendHex(out, c);
    }
  }
  return out;
}

std::string PathEscape(std::string_view segment) {
  static constexpr std::string_view kAllowed = "!$&'()*+,;=:@";
  std::string out;
  for (unsigned char c : segment) {
    if (isUnreserved(c) || kAllowed.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      appendHex(out, c);
    }
  }
  return out;
}

std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> params) {
  std::stable_sort(params.begin(), params.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += QueryEscape(key) + "=" + QueryEscape(value);
  }
  return out;
}

}  // namespace kube
