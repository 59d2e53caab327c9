// Decoding the workload endpoint's reply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "namespaces/supervisor_namespace.hpp"

namespace namespaces {

// The records of `body`, a JSON array of objects (`null` gives an empty list). Missing members
// stay empty or zero, unknown members are ignored (but must be JSON, as the whole body must).
// Fails with the decoder's message on bad JSON, a non-array body, or a member of the wrong type
// (naming element and member). Decoded by NamespaceStreamDecoder; `body` is left as it is.
base::Result<std::vector<KrelsoSupervisorNamespace>> ParseNamespaces(std::string& body);

// Decodes a reply as it arrives, chunk by chunk, with the same results and errors as
// ParseNamespaces on the whole body; only the records and the elements not
// yet decoded are held, never the whole reply.
class NamespaceStreamDecoder {
 public:
  NamespaceStreamDecoder();
  ~NamespaceStreamDecoder();
  NamespaceStreamDecoder(const NamespaceStreamDecoder&) = delete;
  NamespaceStreamDecoder& operator=(const NamespaceStreamDecoder&) = delete;

  // The size the whole reply will have, when known before it arrives: lets the records be
  // allocated once. Only a hint (a wrong one costs memory or time, never a wrong result).
  void ExpectBytes(std::uint64_t bytes);
  // Keep only the records that GetFilteredNamespaces keeps for the host `target` (master host or
  // first DNS name equal to it), dropping the others as they are decoded: a reply of a million
  // records then never holds those the filter drops. Errors are those of the whole reply.
  void KeepOnly(std::string target);
  // Also appends every record decoded, kept or not, to `all` (for a debug log).
  void KeepEveryRecordIn(std::vector<KrelsoSupervisorNamespace>& all);
  // The next bytes of the reply; fails as soon as they cannot belong to a valid reply (and
  // then keeps failing with that error).
  base::Error Feed(std::string_view chunk);
  // The records, once the whole reply has been fed; fails when the reply is incomplete.
  base::Result<std::vector<KrelsoSupervisorNamespace>> Finish();
  // The same, held compactly.
  base::Result<NamespaceList> FinishList();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace namespaces
