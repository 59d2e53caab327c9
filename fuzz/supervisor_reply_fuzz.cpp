// The Supervisor's workload reply: decoding the whole body at once and feeding the same bytes in
// random slices to the streaming decoder must give the same records, or the same error. Input:
// one byte that seeds the slice sizes, then the reply body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "namespaces/supervisor_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzz::Choices choices(data[0]);
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string whole(body);
  auto once = namespaces::ParseNamespaces(whole);
  if (whole != body) fuzz::Mismatch("the parser changed the body it was given");

  namespaces::NamespaceStreamDecoder stream;
  if (choices.Next() % 2) stream.ExpectBytes(choices.Between(0, 2 * body.size()));
  base::Error fed;
  for (std::size_t at = 0; at < body.size() && !fed;) {
    // Mostly small slices, so that every boundary (inside strings, escapes, numbers, between
    // elements) is met; sometimes a large one.
    std::size_t n = choices.Next() % 8 == 0 ? choices.Between(1, 4096) : choices.Between(1, 16);
    n = std::min(n, body.size() - at);
    fed = stream.Feed(body.substr(at, n));
    at += n;
  }
  auto streamed =
      fed ? base::Result<std::vector<namespaces::KrelsoSupervisorNamespace>>(base::Fail(fed))
          : stream.Finish();

  if (once.has_value() != streamed.has_value()) {
    fuzz::Mismatch("whole body and slices disagree on success",
                   once ? streamed.error().Message() : once.error().Message());
  }
  if (once) {
    if (*once != *streamed) fuzz::Mismatch("whole body and slices give different records");
  } else if (once.error().Message() != streamed.error().Message()) {
    fuzz::Mismatch("whole body and slices give different errors",
                   once.error().Message() + "\n" + streamed.error().Message());
  }
  return 0;
}
