#include "base/error.hpp"

namespace base {

Error Join(const std::vector<Error>& errors) {
  std::string joined;
  for (const auto& e : errors) {
    if (!e) continue;
    if (!joined.empty()) joined += "; ";
    joined += e.Message();
  }
  return Error(std::move(joined));
}

}  // namespace base
