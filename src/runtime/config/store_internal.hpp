// The steps the exported store operations are built from, open to tests.
#pragma once

#include <yaml-cpp/yaml.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/yaml_doc.hpp"
#include "runtime/config/client_config.hpp"

namespace runtime::internal {

// Largest configuration file read; real files are a few hundred kilobytes at most.
inline constexpr std::size_t kMaxConfigFileBytes = 16u << 20;
// Largest document read through yaml-cpp's node tree (documents the fast tree does not take:
// anchors, tags, multi-line flow, CRLF line ends...); its memory grows with the node count.
inline constexpr std::size_t kMaxFullYamlBytes = 1u << 20;

// $HOME joined with `relative`; fails with "could not locate local zarn dir: <reason>".
base::Result<std::filesystem::path> localDirPath(std::string_view relative);

// $ZARN_CONFIG or `localDir()`/config.yaml (see ClientConfigPath).
base::Result<std::filesystem::path> clientConfigPath(
    const std::function<base::Result<std::filesystem::path>()>& localDir);

// An open descriptor that holds the exclusive flock on the lock file; closing it drops the lock.
struct LockHandle {
  int fd = -1;
};

// Opens `path` (directory created 0700 when missing, file created 0750, read-only) and waits up
// to `timeout` for the exclusive flock on it. On "timeout waiting for lock" the waiting lock
// thread keeps the descriptor and closes it when it finally gets the lock.
base::Result<LockHandle> getFileLockWithTimeOut(const std::filesystem::path& path,
                                                std::chrono::milliseconds timeout);

// How long AcquireZarnConfigLock waits (600 s unless a test shortens it).
void setLockTimeout(std::chrono::milliseconds timeout);

// Forgets the lock file path fixed by the first acquisition, so a forked test child starts as a
// fresh process would. Only valid while the lock is not held.
void forgetLockFilePath();

// The configuration file's bytes, read without the lock: nullopt when it is missing, unreadable
// or empty. Fails as getConfigNodeNoLock does on a bad path, an oversized file or bytes that are
// not UTF-8.
base::Result<std::optional<std::string>> readConfigTextNoLock();
// `text` (a non-empty file) parsed into a block-style document node; fails with "failed to
// construct struct from config data: <reason>".
base::Result<YAML::Node> parseConfigText(std::string_view text);

// The configuration file's document root, read under the lock (released on every way out).
base::Result<YAML::Node> getConfigNode();
// The same without the lock: an empty mapping when the file is missing, unreadable or empty.
base::Result<YAML::Node> getConfigNodeNoLock();
// The root of an empty ClientConfig: a block-style mapping without entries.
base::Result<YAML::Node> newClientConfigNode();
// `config` serialised to YAML and parsed back into a node tree.
base::Result<YAML::Node> convertObjectToNode(const ClientConfig& config);
// A fresh block mapping holding the top-level entries of `read` (a sequence's items pair up as
// keys and values; a last unpaired item gets a null value).
base::Result<YAML::Node> prepareClientConfigNode(const YAML::Node& read);
// getConfigNode, then prepareClientConfigNode.
base::Result<YAML::Node> getClientConfigNode();
// `node` decoded; fails with "failed to convert node to ClientConfig: <reason>".
base::Result<ClientConfig> convertNodeToClientConfig(const YAML::Node& node);
// The context named `name` in `node` ("context name cannot be empty", "context <name> not found").
base::Result<std::shared_ptr<Context>> getContext(const YAML::Node& node, std::string_view name);
// The active context of `contextType` in `node` (ClientConfig::GetActiveContext's messages).
base::Result<std::shared_ptr<Context>> getActiveContext(const YAML::Node& node,
                                                        std::string_view contextType);

// The configuration document of one read, parsed and ready to decode. Plain block YAML (what
// the family's programs write) becomes the fast tree; anything else, and any document the fast
// decoder rejects, goes through yaml-cpp's node tree, whose messages carry line and column. The
// results and messages are those of getConfigNode, prepareClientConfigNode and
// convertNodeToClientConfig, only faster.
class ConfigDocument {
 public:
  ConfigDocument() = default;
  ConfigDocument(const ConfigDocument&) = delete;  // the fast tree points into text_
  ConfigDocument& operator=(const ConfigDocument&) = delete;

  // Reads and parses the file under the lock (released on every way out), failing as
  // getConfigNode does.
  base::Error Read();
  // Parses the file's bytes (nullopt for a missing, unreadable or empty file) as
  // getConfigNodeNoLock and prepareClientConfigNode would, failing as they do.
  base::Error Parse(std::optional<std::string> text);
  // The document decoded; fails as convertNodeToClientConfig does on the prepared node.
  base::Result<ClientConfig> Decode();
  // Whether Parse kept the fast tree (false: the document went through yaml-cpp).
  bool Fast() const { return fast_.has_value(); }

 private:
  // The node tree of text_, prepared; fails as getConfigNodeNoLock and prepareClientConfigNode.
  base::Error parseNodeTree();

  std::string text_;
  std::optional<base::YamlDoc> fast_;
  YAML::Node node_;
};

}  // namespace runtime::internal
