#include "runtime/plugin/plugin_info.hpp"

#include <nlohmann/json.hpp>

#include "base/build_info.hpp"

namespace runtime {
namespace {

using Json = nlohmann::ordered_json;

Json entryJson(const CommandMapEntry& e) {
  Json j = Json::object();
  j["srcPath"] = e.SourceCommandPath;
  j["dstPath"] = e.DestinationCommandPath;
  j["overrides"] = e.Overrides;
  j["description"] = e.Description;
  if (!e.Aliases.empty()) j["aliases"] = e.Aliases;
  return j;
}

Json infoJson(const pluginInfo& info) {
  const PluginDescriptor& d = info.descriptor;
  Json j = Json::object();
  j["name"] = d.Name;
  j["description"] = d.Description;
  j["version"] = d.Version;
  j["buildSHA"] = d.BuildSHA;
  j["digest"] = d.Digest;
  j["group"] = d.Group;
  j["docURL"] = d.DocURL;
  if (d.Hidden) j["hidden"] = true;
  j["completionType"] = d.CompletionType;
  if (!d.CompletionArgs.empty()) j["completionArgs"] = d.CompletionArgs;
  if (!d.CompletionCommand.empty()) j["completionCmd"] = d.CompletionCommand;
  if (!d.Aliases.empty()) j["aliases"] = d.Aliases;
  if (!d.DefaultFeatureFlags.empty()) {
    Json flags = Json::object();  // std::map iterates in byte-wise ascending key order
    for (const auto& [key, value] : d.DefaultFeatureFlags) flags[key] = value;
    j["defaultFeatureFlags"] = std::move(flags);
  }
  if (!d.CommandMap.empty()) {
    Json entries = Json::array();
    for (const auto& e : d.CommandMap) entries.push_back(entryJson(e));
    j["commandMap"] = std::move(entries);
  }
  j["pluginRuntimeVersion"] = info.pluginRuntimeVersion;
  j["binaryArch"] = info.binaryArch;
  return j;
}

}  // namespace

base::Result<std::string> encodePluginInfo(const pluginInfo& info) {
  std::string text;
  try {
    // Invalid UTF-8 becomes U+FFFD rather than failing the whole document.
    text = infoJson(info).dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const nlohmann::json::exception& e) {
    return base::Fail(std::string("encode plugin info: ") + e.what());
  }
  // These characters only occur inside strings, where HTML- and script-safe escapes are wanted.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

std::string getPluginRuntimeVersion() { return base::build::kRuntimeVersion; }

}  // namespace runtime
