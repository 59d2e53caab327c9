/*
 * Percent-encodes text byte by byte for URLs, with a strict rule for query parts and a looser one
 * for path segments.
 */
#include "kube/rest/url.hpp"

#include <algorithm>
#include <cctype>

namespace kube {
namespace {

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

// The high four bits pick the first digit and the low four the second: "=" is 0x3D, giving "%3D".
void appendHex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string QueryEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned bytes keep values from 0x80 up non-negative, as isalnum and the digit lookup require.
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
  // "/" is not in the set, so "a/b" becomes "a%2Fb" and stays one segment.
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
