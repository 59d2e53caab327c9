// The steps the exported store operations are built from, open to tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// An open descriptor of the lock file holding the exclusive flock on it; destroying the handle
// closes the descriptor, which drops the lock.
class LockHandle {
 public:
  explicit LockHandle(int fd) : fd_(fd) {}
  LockHandle(LockHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~LockHandle();
  // Unlocks, then closes the descriptor: the unlock's failure ("flock: <reason>").
  base::Error Unlock() &&;

 private:
  int fd_ = -1;
};

// Opens `path` (directory created 0700 when missing, file created 0750, read-only) and tries the
// exclusive flock on it every 25 ms until it is free or `timeout` has passed ("timeout waiting
// for lock"; the descriptor is closed then).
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

// A configuration document: the file's text, the tree read from it and, once prepared, the
// entries of its root mapping. The tree points into the text; both live on the heap, so the
// document moves freely.
class ConfigDocument {
 public:
  using Entry = std::pair<base::YamlRef, base::YamlRef>;

  base::YamlRef Root() const { return doc_ ? doc_->Root() : base::YamlRef(); }
  // Whether the document took the fast tree (false: it went through yaml-cpp).
  bool Fast() const { return fast_; }
  // The root mapping's entries, set by prepareClientConfigNode.
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  friend base::Result<ConfigDocument> parseConfigText(std::string text, bool fullReaderOnly);
  friend base::Result<ConfigDocument> prepareClientConfigNode(ConfigDocument read);

  std::unique_ptr<std::string> text_;
  std::unique_ptr<base::YamlDoc> doc_;
  std::vector<Entry> entries_;
  bool fast_ = false;
};

// `text` (a non-empty file) parsed: plain block YAML (what the family's programs write) into the
// fast tree, anything else (or everything, with `fullReaderOnly`) through yaml-cpp, bounded by
// kMaxFullYamlBytes. Fails with "failed to construct struct from config data: <reason>".
base::Result<ConfigDocument> parseConfigText(std::string text, bool fullReaderOnly = false);
// The configuration file's document, read under the lock (released on every way out).
base::Result<ConfigDocument> getConfigNode();
// The same without the lock: an empty mapping when the file is missing, unreadable or empty.
base::Result<ConfigDocument> getConfigNodeNoLock();
// The document of an empty ClientConfig: a mapping without entries.
base::Result<ConfigDocument> newClientConfigNode();
// `read` with its root's top-level entries as Entries(): a mapping's entries in order (repeats
// kept), a sequence's items paired up as keys and values (a last unpaired item gets a null
// value), none for anything else.
base::Result<ConfigDocument> prepareClientConfigNode(ConfigDocument read);
// getConfigNode, then prepareClientConfigNode.
base::Result<ConfigDocument> getClientConfigNode();
// The prepared document decoded by the keys of the model (others ignored); fails with
// "failed to convert node to ClientConfig: line L, column C: <key path>: <what did not fit>".
base::Result<ClientConfig> convertNodeToClientConfig(const ConfigDocument& node);
// The context named `name` in `node` ("context name cannot be empty", "context <name> not found").
base::Result<std::shared_ptr<Context>> getContext(const ConfigDocument& node,
                                                  std::string_view name);
// The active context of `contextType` in `node` (ClientConfig::GetActiveContext's messages).
base::Result<std::shared_ptr<Context>> getActiveContext(const ConfigDocument& node,
                                                        std::string_view contextType);

}  // namespace runtime::internal
