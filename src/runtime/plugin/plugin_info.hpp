// The plugin information document that the hidden `info` command prints.
#pragma once

#include <string>

#include "runtime/plugin/descriptor.hpp"

namespace runtime {

// What `info` reports: the descriptor's fields, then the runtime version and the architecture.
struct pluginInfo {
  PluginDescriptor descriptor = {};
  std::string pluginRuntimeVersion = {};
  std::string binaryArch = {};
};

// One compact JSON line (no newline): the descriptor's keys in field order with empty optional
// keys left out, then "pluginRuntimeVersion" and "binaryArch"; "<", ">" and "&" are escaped as
// \u003c, \u003e and \u0026, bytes that are not UTF-8 as \ufffd.
std::string encodePluginInfo(const pluginInfo& info);

// The version of the shared runtime library linked into this executable, fixed at build time.
std::string getPluginRuntimeVersion();

}  // namespace runtime
