// Reading whole files and making directories, with errors that name the path.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// How ReadFile opens and bounds a read; the defaults read any file whole.
struct ReadOptions {
  // A FIFO is opened without waiting for a writer (one without a writer reads as empty).
  bool noWaitForWriter = false;
  // A file that cannot be opened or read reads as empty instead of failing.
  bool unreadableAsEmpty = false;
  // A file of more bytes fails with "<path> is larger than <maxBytes> bytes".
  std::uint64_t maxBytes = UINT64_MAX;
};

// The bytes of the file at `path`. Fails with "open <path>: <reason>" when it cannot be opened
// (missing, unreadable), "read <path>: is a directory" for a directory and "read <path>:
// <reason>" when reading breaks off.
Result<std::string> ReadFile(const std::filesystem::path& path, const ReadOptions& options = {});

// Creates `dir` and its missing parents, each with `mode` (mkdir -p); existing directories are
// left as they are. Fails with "mkdir <dir>: <reason>" for the directory that cannot be made, or
// "mkdir <dir>: not a directory" when something else stands in the way.
Error MakeDirectories(const std::filesystem::path& dir, mode_t mode);

// Whether the file at `path` holds exactly `bytes`, compared a block at a time (the file is
// never held whole). Fails as ReadFile does.
Result<bool> FileHolds(const std::filesystem::path& path, std::string_view bytes);

// The value of environment variable `name`, or "" when it is unset.
std::string Getenv(const char* name);

}  // namespace base
