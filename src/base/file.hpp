// Reading whole files with errors that name the path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

// The bytes of the file at `path`. Fails with "open <path>: <reason>" when it cannot be opened
// (missing, unreadable, a directory) and "read <path>: <reason>" when reading breaks off.
Result<std::string> ReadFile(const std::filesystem::path& path);

// Whether the file at `path` holds exactly `bytes`, compared a block at a time (the file is
// never held whole). Fails as ReadFile does.
Result<bool> FileHolds(const std::filesystem::path& path, std::string_view bytes);

// The value of environment variable `name`, or "" when it is unset.
std::string Getenv(const char* name);

}  // namespace base
