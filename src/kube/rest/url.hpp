// Escaping for the URLs of API requests: query parameters and path segments.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kube {

// Form-encoding of one query key or value: unreserved characters (A-Z a-z 0-9 - _ . ~) stay,
// a space becomes "+", every other byte "%XX" (upper-case hex): "a=b,c" -> "a%3Db%2Cc".
std::string QueryEscape(std::string_view text);

// Escaping of one path segment: unreserved characters and "!$&'()*+,;=:@" stay, others "%XX".
std::string PathEscape(std::string_view segment);

// "k1=v1&k2=v2" from `params`, each part QueryEscape'd, sorted by key (stable for equal keys);
// parameters with an empty value are kept ("k=").
std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> params);

}  // namespace kube
