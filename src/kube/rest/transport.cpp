/*
 * Scans a header list in order, comparing lengths first so that "Content" cannot match
 * "Content-Type".
 */
#include "kube/rest/transport.hpp"

#include <strings.h>

namespace kube {

std::string FindHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return "";
}

}  // namespace kube
