// One read of the configuration file: parsed into the fast tree where possible, decoded with a
// fall-back to yaml-cpp's node tree that keeps every result and message as that tree gives it.
#include "base/yaml.hpp"
#include "runtime/config/codec.hpp"
#include "runtime/config/store.hpp"
#include "runtime/config/store_internal.hpp"

namespace runtime::internal {

base::Error ConfigDocument::Read() {
  AcquireZarnConfigLock();
  struct Release {
    ~Release() { ReleaseZarnConfigLock(); }
  } release;
  auto text = readConfigTextNoLock();
  if (!text) return text.error();
  return Parse(std::move(*text));
}

base::Error ConfigDocument::Parse(std::optional<std::string> text) {
  fast_.reset();
  node_ = YAML::Node();
  if (!text) {
    // A missing or empty file reads as the empty document.
    auto fresh = newClientConfigNode();
    if (!fresh) return fresh.error().Wrap("failed to create new client config");
    auto prepared = prepareClientConfigNode(*fresh);
    if (!prepared) return prepared.error();
    node_ = *prepared;
    return {};
  }
  text_ = std::move(*text);
  fast_ = base::YamlDoc::ParseFast(text_);
  if (fast_) return {};
  return parseNodeTree();
}

base::Error ConfigDocument::parseNodeTree() {
  auto node = parseConfigText(text_);
  if (!node) return node.error();
  auto prepared = prepareClientConfigNode(*node);
  if (!prepared) return prepared.error();
  node_ = *prepared;
  return {};
}

base::Result<ClientConfig> ConfigDocument::Decode() {
  if (fast_) {
    // The message's position comes from the fast tree: parsing a large file a second time just
    // for a line number would cost yaml-cpp's time and memory for the whole file.
    auto config = DecodeClientConfig(*fast_, text_);
    if (!config) return base::Fail(config.error().Wrap("failed to convert node to ClientConfig"));
    return config;
  }
  return convertNodeToClientConfig(node_);
}

}  // namespace runtime::internal
