// The shared configuration file: where it is, the family-wide lock around every read, and the
// two context questions the commands ask. The file is only ever read here.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.hpp"
#include "runtime/config/client_config.hpp"
#include "runtime/config/types.hpp"

namespace runtime {

// Directory of the family's local files, relative to the home directory.
inline constexpr std::string_view kLocalDirName = ".config/zarn";
// Configuration file name inside the local directory.
inline constexpr std::string_view kConfigFileName = "config.yaml";
// Environment variable that overrides the configuration file path.
inline constexpr const char* kConfigEnvVar = "ZARN_CONFIG";
// Lock file name, in the directory of the configuration file.
inline constexpr std::string_view kLockFileName = ".zarn.lock";

// $HOME/.config/zarn. Fails with "could not locate local zarn dir: <reason>" when HOME is empty
// or unset.
base::Result<std::filesystem::path> LocalDir();

// $ZARN_CONFIG when set (even to ""), else LocalDir()/config.yaml. A LocalDir failure comes
// first, returned unchanged, even when ZARN_CONFIG is set.
base::Result<std::filesystem::path> ClientConfigPath();

// Takes the family-wide lock (flock on ".zarn.lock" beside the configuration file, waiting up
// to 600 s). Ends the process with status 2 and a message on standard error when the path
// cannot be computed or the lock cannot be taken.
void AcquireZarnConfigLock();

// Drops the lock taken by AcquireZarnConfigLock; does nothing when it is not held. Ends the
// process with status 2 when unlocking fails.
void ReleaseZarnConfigLock();

// The context named `name`, read afresh from the file under the lock. The pointer shares
// ownership of the whole document it came from. Fails with "context name cannot be empty",
// "context <name> not found", or a read/decode error.
base::Result<std::shared_ptr<Context>> GetContext(std::string_view name);

// The active context of `contextType`, read afresh from the file under the lock; the messages
// are those of ClientConfig::GetActiveContext, or a read/decode error.
base::Result<std::shared_ptr<Context>> GetActiveContext(std::string_view contextType);

}  // namespace runtime
