// Finding, reading and decoding the configuration file; every read runs under the lock.
#include "runtime/config/store.hpp"

#include <cstdlib>

#include "base/file.hpp"
#include "base/utf8.hpp"
#include "runtime/config/store_internal.hpp"

namespace runtime {
namespace internal {
namespace {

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

base::Result<ConfigDocument> parseConfigText(std::string text, bool fullReaderOnly) {
  ConfigDocument document;
  document.text_ = std::make_unique<std::string>(std::move(text));
  const std::string_view view = *document.text_;
  if (!fullReaderOnly) {
    if (auto fast = base::YamlDoc::ParseFast(view)) {
      document.doc_ = std::make_unique<base::YamlDoc>(std::move(*fast));
      document.fast_ = true;
      return document;
    }
  }
  // yaml-cpp's tree takes hundreds of bytes a node, and a node can take two bytes of text:
  // bounded here so that any file under the size cap is read in bounded memory. Plain block
  // YAML (what the family's programs write) takes the fast tree and is not limited by this.
  if (view.size() > kMaxFullYamlBytes) {
    return base::Fail(base::Error("the document uses YAML beyond plain block style and is larger "
                                  "than " +
                                  std::to_string(kMaxFullYamlBytes >> 20) +
                                  " MiB (the limit of the full YAML reader)")
                          .Wrap("failed to construct struct from config data"));
  }
  auto doc = base::YamlDoc::ParseSlow(view);
  if (!doc) return base::Fail(doc.error().Wrap("failed to construct struct from config data"));
  document.doc_ = std::make_unique<base::YamlDoc>(std::move(*doc));
  return document;
}

base::Result<ConfigDocument> newClientConfigNode() { return parseConfigText("{}"); }

base::Result<ConfigDocument> getConfigNodeNoLock() {
  auto text = readConfigTextNoLock();
  if (!text) return base::Fail(text.error());
  if (!*text) {
    auto node = newClientConfigNode();
    if (!node) return base::Fail(node.error().Wrap("failed to create new client config"));
    return node;
  }
  return parseConfigText(std::move(**text));
}

base::Result<ConfigDocument> getConfigNode() {
  AcquireZarnConfigLock();
  struct Release {
    ~Release() { ReleaseZarnConfigLock(); }
  } release;
  return getConfigNodeNoLock();
}

base::Result<ConfigDocument> prepareClientConfigNode(ConfigDocument read) {
  const base::YamlRef root = read.Root();
  read.entries_.clear();
  if (root.IsMap()) {
    read.entries_.reserve(root.size());
    for (size_t i = 0; i < root.size(); ++i) read.entries_.emplace_back(root.Key(i), root.Value(i));
  } else if (root.IsSequence()) {
    // Items pair up as keys and values; an odd last item is a key with a null value.
    for (size_t i = 0; i < root.size(); i += 2) {
      read.entries_.emplace_back(root.Item(i),
                                 i + 1 < root.size() ? root.Item(i + 1) : base::YamlRef());
    }
  }
  return read;
}

base::Result<ConfigDocument> getClientConfigNode() {
  auto node = getConfigNode();
  if (!node) return node;
  return prepareClientConfigNode(std::move(*node));
}

base::Result<std::shared_ptr<Context>> getContext(const ConfigDocument& node,
                                                  std::string_view name) {
  if (name.empty()) return base::Fail("context name cannot be empty");
  auto decoded = convertNodeToClientConfig(node);
  if (!decoded) return base::Fail(decoded.error());
  auto shared = std::make_shared<ClientConfig>(std::move(*decoded));
  for (auto& entry : shared->KnownContexts) {
    if (entry && entry->Name == name) return share(shared, &*entry);
  }
  return base::Fail("context " + std::string(name) + " not found");
}

base::Result<std::shared_ptr<Context>> getActiveContext(const ConfigDocument& node,
                                                        std::string_view contextType) {
  auto decoded = convertNodeToClientConfig(node);
  if (!decoded) return base::Fail(decoded.error());
  auto shared = std::make_shared<ClientConfig>(std::move(*decoded));
  auto context = shared->GetActiveContext(contextType);
  if (!context) return base::Fail(context.error());
  return share(shared, *context);
}

}  // namespace internal

base::Result<std::filesystem::path> LocalDir() { return internal::localDirPath(kLocalDirName); }

base::Result<std::filesystem::path> ClientConfigPath() {
  return internal::clientConfigPath(LocalDir);
}

base::Result<std::shared_ptr<Context>> GetContext(std::string_view name) {
  auto node = internal::getClientConfigNode();
  if (!node) return base::Fail(node.error());
  return internal::getContext(*node, name);
}

base::Result<std::shared_ptr<Context>> GetActiveContext(std::string_view contextType) {
  auto node = internal::getClientConfigNode();
  if (!node) return base::Fail(node.error());
  return internal::getActiveContext(*node, contextType);
}

}  // namespace runtime
