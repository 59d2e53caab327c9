// Standard padded base64 (the "+/" alphabet), the one codec every layer uses.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// `bytes` encoded with the standard alphabet and "=" padding, on one line.
std::string EncodeBase64(std::string_view bytes);

// How DecodeBase64 reads its input.
enum class Base64Input {
  // CR and LF anywhere are ignored; a bad character, bad padding or a truncated final group
  // fails with "illegal base64 data at input byte N" (N counts from 0), offsets as the
  // reference decoder of kubeconfig files reports them.
  Strict,
  // Blanks, tabs, CR and LF anywhere are ignored and the final "=" padding may be missing or
  // incomplete (at most two "=" and nothing after them), as YAML !!binary values are read.
  Lenient,
};

// The bytes `text` encodes, read as `input` says.
Result<std::string> DecodeBase64(std::string_view text, Base64Input input = Base64Input::Strict);

}  // namespace base
