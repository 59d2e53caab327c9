// The steps the exported store operations are built from, open to tests.
#pragma once

#include <yaml-cpp/yaml.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.hpp"
#include "runtime/config/client_config.hpp"

namespace runtime::internal {

// Largest configuration file read; real files are a few hundred kilobytes at most.
inline constexpr std::size_t kMaxConfigFileBytes = 16u << 20;

// $HOME joined with `relative`; fails with "could not locate local zarn dir: <reason>".
base::Result<std::filesystem::path> localDirPath(std::string_view relative);

// $ZARN_CONFIG or `localDir()`/config.yaml (see ClientConfigPath).
base::Result<std::filesystem::path>
clientConfigPath(const std::function<base::Result<std::filesystem::path>()> &localDir);

// An open descriptor that holds the exclusive flock on the lock file; closing it drops the lock.
struct LockHandle {
  int fd = -1;
};

// Opens `path` (directory created 0700 when missing, file created 0750, read-only) and waits up
// to `timeout` for the exclusive flock on it. On "timeout waiting for lock" the waiting lock
// thread keeps the descriptor and closes it when it finally gets the lock.
base::Result<LockHandle> getFileLockWithTimeOut(const std::filesystem::path &path,
                                                std::chrono::milliseconds timeout);

// How long AcquireZarnConfigLock waits (600 s unless a test shortens it).
void setLockTimeout(std::chrono::milliseconds timeout);

// Forgets the lock file path fixed by the first acquisition, so a forked test child starts as a
// fresh process would. Only valid while the lock is not held.
void forgetLockFilePath();

// The configuration file's document root, read under the lock (released on every way out).
base::Result<YAML::Node> getConfigNode();
// The same without the lock: an empty mapping when the file is missing, unreadable or empty.
base::Result<YAML::Node> getConfigNodeNoLock();
// The root of an empty ClientConfig: a block-style mapping without entries.
base::Result<YAML::Node> newClientConfigNode();
// `config` serialised to YAML and parsed back into a node tree.
base::Result<YAML::Node> convertObjectToNode(const ClientConfig &config);
// A fresh block mapping holding the top-level entries of `read` (a sequence's items pair up as
// keys and values; a last unpaired item gets a null value).
base::Result<YAML::Node> prepareClientConfigNode(const YAML::Node &read);
// getConfigNode, then prepareClientConfigNode.
base::Result<YAML::Node> getClientConfigNode();
// `node` decoded; fails with "failed to convert node to ClientConfig: <reason>".
base::Result<ClientConfig> convertNodeToClientConfig(const YAML::Node &node);
// The context named `name` in `node` ("context name cannot be empty", "context <name> not found").
base::Result<std::shared_ptr<Context>> getContext(const YAML::Node &node, std::string_view name);
// The active context of `contextType` in `node` (ClientConfig::GetActiveContext's messages).
base::Result<std::shared_ptr<Context>> getActiveContext(const YAML::Node &node,
                                                        std::string_view contextType);

} // namespace runtime::internal
