// Finding, reading and decoding the configuration file; every read runs under the lock.
#include "runtime/config/store.hpp"

#include <cstdlib>

#include "base/file.hpp"
#include "base/utf8.hpp"
#include "base/yaml.hpp"
#include "runtime/config/codec.hpp"
#include "runtime/config/store_internal.hpp"

namespace runtime {
namespace internal {
namespace {

void resetStyle(YAML::Node& node) {
  if (node.IsMap() || node.IsSequence()) node.SetStyle(YAML::EmitterStyle::Block);
}

// Keeps the document alive as long as the context taken from it.
std::shared_ptr<Context> share(std::shared_ptr<ClientConfig> config, Context* context) {
  return std::shared_ptr<Context>(std::move(config), context);
}

}  // namespace

base::Result<std::filesystem::path> localDirPath(std::string_view relative) {
  std::string home = base::Getenv("HOME");
  if (home.empty()) {
    return base::Fail(base::Error("$HOME is not defined").Wrap("could not locate local zarn dir"));
  }
  return std::filesystem::path(home) / relative;
}

base::Result<std::filesystem::path> clientConfigPath(
    const std::function<base::Result<std::filesystem::path>()>& localDir) {
  auto dir = localDir();
  if (!dir) return dir;
  if (const char* override = std::getenv(kConfigEnvVar)) return std::filesystem::path(override);
  return *dir / kConfigFileName;
}

base::Result<YAML::Node> convertObjectToNode(const ClientConfig& config) {
  auto text = EncodeClientConfigYaml(config);
  if (!text) return base::Fail(text.error().Wrap("failed to convert obj to node"));
  auto node = base::ParseYaml(*text);
  if (!node) return base::Fail(node.error().Wrap("failed to unmarshal bytes to node"));
  return node;
}

base::Result<YAML::Node> newClientConfigNode() {
  auto node = convertObjectToNode(ClientConfig{});
  if (!node) return node;
  resetStyle(*node);
  return node;
}

base::Result<std::optional<std::string>> readConfigTextNoLock() {
  auto path = ClientConfigPath();
  if (!path) return base::Fail(path.error().Wrap("failed getting client config path"));
  // A file that cannot be read counts as empty; a FIFO without a writer must not hang the read.
  auto data = base::ReadFile(
      *path, {.noWaitForWriter = true, .unreadableAsEmpty = true, .maxBytes = kMaxConfigFileBytes});
  if (!data) return base::Fail(data.error().Wrap("failed to construct struct from config data"));
  if (data->empty()) return std::optional<std::string>();
  // The YAML parser passes stray bytes through; the family's files are UTF-8 text.
  if (auto offset = base::FirstInvalidUtf8(*data)) {
    return base::Fail(
        base::Error(path->string() + ": invalid UTF-8 at byte " + std::to_string(*offset))
            .Wrap("failed to construct struct from config data"));
  }
  return std::optional<std::string>(std::move(*data));
}

base::Result<YAML::Node> parseConfigText(std::string_view text) {
  // yaml-cpp's tree takes hundreds of bytes a node, and a node can take two bytes of text:
  // bounded here so that any file under the size cap is read in bounded memory. Plain block
  // YAML (what the family's programs write) takes the fast tree and is not limited by this.
  if (text.size() > kMaxFullYamlBytes) {
    return base::Fail(base::Error("the document uses YAML beyond plain block style and is larger "
                                  "than " +
                                  std::to_string(kMaxFullYamlBytes >> 20) +
                                  " MiB (the limit of the full YAML reader)")
                          .Wrap("failed to construct struct from config data"));
  }
  auto node = base::ParseYaml(text);
  if (!node) return base::Fail(node.error().Wrap("failed to construct struct from config data"));
  resetStyle(*node);
  return node;
}

base::Result<YAML::Node> getConfigNodeNoLock() {
  auto text = readConfigTextNoLock();
  if (!text) return base::Fail(text.error());
  if (!*text) {
    auto node = newClientConfigNode();
    if (!node) return base::Fail(node.error().Wrap("failed to create new client config"));
    return node;
  }
  return parseConfigText(**text);
}

base::Result<YAML::Node> getConfigNode() {
  AcquireZarnConfigLock();
  struct Release {
    ~Release() { ReleaseZarnConfigLock(); }
  } release;
  return getConfigNodeNoLock();
}

base::Result<YAML::Node> prepareClientConfigNode(const YAML::Node& read) {
  auto fresh = newClientConfigNode();
  if (!fresh) return base::Fail(fresh.error().Wrap("failed to create new client config node"));
  if (read.IsMap()) {
    for (const auto& entry : read) fresh->force_insert(entry.first, entry.second);
  } else if (read.IsSequence()) {
    // Items pair up as keys and values; an odd last item is a key with a null value.
    for (size_t i = 0; i < read.size(); i += 2) {
      fresh->force_insert(read[i], i + 1 < read.size() ? read[i + 1] : YAML::Node());
    }
  }
  return fresh;
}

base::Result<YAML::Node> getClientConfigNode() {
  auto node = getConfigNode();
  if (!node) return node;
  return prepareClientConfigNode(*node);
}

base::Result<ClientConfig> convertNodeToClientConfig(const YAML::Node& node) {
  if (!node.IsDefined() || node.IsNull()) return ClientConfig{};
  auto config = DecodeClientConfig(node);
  if (!config) return base::Fail(config.error().Wrap("failed to convert node to ClientConfig"));
  return config;
}

namespace {

// The first context named `name` in `config`, sharing ownership of the whole document.
base::Result<std::shared_ptr<Context>> contextNamed(ClientConfig config, std::string_view name) {
  auto shared = std::make_shared<ClientConfig>(std::move(config));
  for (auto& entry : shared->KnownContexts) {
    if (entry && entry->Name == name) return share(shared, &*entry);
  }
  return base::Fail("context " + std::string(name) + " not found");
}

// The active context of `contextType` in `config`, sharing ownership of the whole document.
base::Result<std::shared_ptr<Context>> activeContextOf(ClientConfig config,
                                                       std::string_view contextType) {
  auto shared = std::make_shared<ClientConfig>(std::move(config));
  auto context = shared->GetActiveContext(contextType);
  if (!context) return base::Fail(context.error());
  return share(shared, *context);
}

}  // namespace

base::Result<std::shared_ptr<Context>> getContext(const YAML::Node& node, std::string_view name) {
  if (name.empty()) return base::Fail("context name cannot be empty");
  auto decoded = convertNodeToClientConfig(node);
  if (!decoded) return base::Fail(decoded.error());
  return contextNamed(std::move(*decoded), name);
}

base::Result<std::shared_ptr<Context>> getActiveContext(const YAML::Node& node,
                                                        std::string_view contextType) {
  auto decoded = convertNodeToClientConfig(node);
  if (!decoded) return base::Fail(decoded.error());
  return activeContextOf(std::move(*decoded), contextType);
}

}  // namespace internal

base::Result<std::filesystem::path> LocalDir() { return internal::localDirPath(kLocalDirName); }

base::Result<std::filesystem::path> ClientConfigPath() {
  return internal::clientConfigPath(LocalDir);
}

// Both questions take the fast route: the file read and parsed under the lock (the fast tree for
// plain block YAML), then decoded; the results and messages are those of getClientConfigNode
// followed by getContext or getActiveContext.
base::Result<std::shared_ptr<Context>> GetContext(std::string_view name) {
  internal::ConfigDocument document;
  if (auto err = document.Read()) return base::Fail(err);
  if (name.empty()) return base::Fail("context name cannot be empty");
  auto config = document.Decode();
  if (!config) return base::Fail(config.error());
  return internal::contextNamed(std::move(*config), name);
}

base::Result<std::shared_ptr<Context>> GetActiveContext(std::string_view contextType) {
  internal::ConfigDocument document;
  if (auto err = document.Read()) return base::Fail(err);
  auto config = document.Decode();
  if (!config) return base::Fail(config.error());
  return internal::activeContextOf(std::move(*config), contextType);
}

}  // namespace runtime
