/*
 * Turns the plugin's metadata into one compact JSON object. `encodePluginInfo` writes the
 * descriptor's fields in a fixed order, leaves out certain fields when they are empty or false,
 * and closes with the runtime version and architecture from `pluginInfo`. The post-install hook is
 * not part of the output.
 */
#include "runtime/plugin/plugin_info.hpp"

#include "base/build_info.hpp"
#include "base/json_writer.hpp"

namespace runtime {
namespace {

// Expects the key to be written already: callers pass the result of `json.Key(...)`, so the array
// becomes that key's value.
void writeStrings(base::JsonWriter& json, const std::vector<std::string>& list) {
  json.BeginArray();
  for (const auto& item : list) json.String(item);
  json.EndArray();
}

void writeEntry(base::JsonWriter& json, const CommandMapEntry& e) {
  json.BeginObject();
  json.Key("srcPath").String(e.SourceCommandPath);
  json.Key("dstPath").String(e.DestinationCommandPath);
  json.Key("overrides").String(e.Overrides);
  json.Key("description").String(e.Description);
  // The four strings above are written even when empty, but an entry without aliases has no
  // "aliases" key at all.
  if (!e.Aliases.empty()) writeStrings(json.Key("aliases"), e.Aliases);
  json.EndObject();
}

}  // namespace

std::string encodePluginInfo(const pluginInfo& info) {
  const PluginDescriptor& d = info.descriptor;
  std::string text;
  // Compact, with "<", ">", "&", U+2028 and U+2029 escaped: safe to embed in HTML or script.
  base::JsonWriter json(text);
  json.BeginObject();
  json.Key("name").String(d.Name);
  json.Key("description").String(d.Description);
  json.Key("version").String(d.Version);
  json.Key("buildSHA").String(d.BuildSHA);
  json.Key("digest").String(d.Digest);
  json.Key("group").String(d.Group);
  json.Key("docURL").String(d.DocURL);
  // Present only when true, so a reader must take a missing "hidden" as false.
  if (d.Hidden) json.Key("hidden").Bool(true);
  // Written even when 0, unlike the completion arguments and command that follow.
  json.Key("completionType").Int(d.CompletionType);
  if (!d.CompletionArgs.empty()) writeStrings(json.Key("completionArgs"), d.CompletionArgs);
  if (!d.CompletionCommand.empty()) json.Key("completionCmd").String(d.CompletionCommand);
  if (!d.Aliases.empty()) writeStrings(json.Key("aliases"), d.Aliases);
  if (!d.DefaultFeatureFlags.empty()) {
    json.Key("defaultFeatureFlags").BeginObject();
    // std::map iterates in byte-wise ascending key order.
    for (const auto& [key, value] : d.DefaultFeatureFlags) json.Key(key).Bool(value);
    json.EndObject();
  }
  if (!d.CommandMap.empty()) {
    // Entries keep the order of the vector, which is not sorted here.
    json.Key("commandMap").BeginArray();
    for (const auto& e : d.CommandMap) writeEntry(json, e);
    json.EndArray();
  }
  json.Key("pluginRuntimeVersion").String(info.pluginRuntimeVersion);
  json.Key("binaryArch").String(info.binaryArch);
  json.EndObject();
  return text;
}

std::string getPluginRuntimeVersion() { return base::build::kRuntimeVersion; }

}  // namespace runtime
