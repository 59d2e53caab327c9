// The configuration records from and to YAML text, for tests, fuzz targets and benchmarks that
// check what the store decodes and that it reads back the same.
#pragma once

#include <string>

#include "base/error.hpp"
#include "runtime/config/client_config.hpp"

namespace runtime {

// `config` as YAML text, keys with empty values left out; reads back to an equal ClientConfig
// (an empty map or list reads back as absent/empty, which is the same to every query).
base::Result<std::string> EncodeClientConfigYaml(const ClientConfig& config);

// `text` (a non-empty file's bytes) read as the store reads the file: parsed (through yaml-cpp
// only, with `fullReaderOnly`), prepared and decoded, failing with the store's messages.
base::Result<ClientConfig> DecodeClientConfigText(std::string text, bool fullReaderOnly = false);

}  // namespace runtime
