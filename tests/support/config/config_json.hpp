// The JSON form of the configuration records, for tests and fuzz targets that check what a
// decoded configuration holds.
#pragma once

#include <nlohmann/json.hpp>

#include "runtime/config/client_config.hpp"

namespace runtime {

// `config` in its JSON form: the YAML keys, empty values left out, except the "type" of every
// GlobalServerAuth, which is always present. KubeConfigBytes is base64 text. Strings are copied
// as they are: dump with nlohmann's error_handler_t::replace when they may not be UTF-8.
nlohmann::ordered_json ToJson(const ClientConfig& config);
nlohmann::ordered_json ToJson(const Context& context);
nlohmann::ordered_json ToJson(const MetadataValue& value);

}  // namespace runtime
