// A JSON reply decoded as it arrives, without ever holding it whole.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace kube::json {

// Cuts a reply whose top level is an array into batches of whole elements as the bytes arrive;
// each batch is handed over as an array of its own ("[" + elements + "]"), so that the decoder
// checks every byte as it would for the whole reply while only one batch is held. A reply of
// any other kind (`null`, an object, nothing) is held and handed over whole at the end.
class JsonBatchCutter {
 public:
  // Decodes one text: a batch, or the reply held whole. Its buffer holds `capacity` bytes from
  // the text's start, enough padding past its end for simdjson to read it in place.
  using Decode = std::function<base::Error(std::string_view text, std::size_t capacity)>;

  // `what` starts the cutter's own errors ("<what>: <simdjson's message>"); `batch` decodes
  // each batch in order, `whole` a reply that is no array.
  JsonBatchCutter(std::string what, Decode batch, Decode whole);
  ~JsonBatchCutter();
  JsonBatchCutter(const JsonBatchCutter&) = delete;
  JsonBatchCutter& operator=(const JsonBatchCutter&) = delete;

  // The next bytes; fails as soon as they cannot belong to a valid reply, or a batch fails to
  // decode (and then keeps failing with that error).
  base::Error Feed(std::string_view chunk);
  // Decodes what is left once the whole reply has been fed; fails when the reply is
  // incomplete. Afterwards every call fails with "<what>: the reply was already decoded".
  base::Error Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kube::json
