// Standard padded base64, as the "-data" fields of a kubeconfig hold it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace kube {

// `bytes` encoded with the standard alphabet and "=" padding, on one line.
std::string EncodeBase64(std::string_view bytes);

// The bytes `text` encodes. CR and LF anywhere are ignored. Fails with
// "illegal base64 data at input byte N" (N counts from 0) on a bad character, bad padding or
// a truncated final group.
base::Result<std::string> DecodeBase64(std::string_view text);

}  // namespace kube
