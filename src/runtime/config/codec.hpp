// Decoding a YAML node tree into a ClientConfig and encoding it as YAML.
#pragma once

#include <yaml-cpp/yaml.h>

#include <string>

#include "base/error.hpp"
#include "base/yaml_doc.hpp"
#include "runtime/config/client_config.hpp"

namespace runtime {

// `node` decoded by the document's YAML keys; unknown keys are ignored, a null node gives an
// empty config. Fails with "line L, column C: <key path>: <what did not fit>".
base::Result<ClientConfig> DecodeClientConfig(const YAML::Node& node);

// The fast tree of a whole configuration file decoded as DecodeClientConfig decodes the node
// that prepareClientConfigNode makes of the same text: the root mapping's entries, or a root
// sequence's items in key/value pairs. It fails where that would fail, with the same message;
// the line and column come from where the failing node lies in `source` (the text `doc` was
// parsed from), and are left out where the tree cannot tell (or `source` is not given).
base::Result<ClientConfig> DecodeClientConfig(const base::YamlDoc& doc,
                                              std::string_view source = {});

// `config` as YAML text, keys with empty values left out; reads back to an equal ClientConfig
// (an empty map or list reads back as absent/empty, which is the same to every query).
base::Result<std::string> EncodeClientConfigYaml(const ClientConfig& config);

}  // namespace runtime
