// Reading whole files with errors that name the path.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace base {

// The bytes of the file at `path`. Fails with "open <path>: <reason>" when it cannot be opened
// (missing, unreadable, a directory) and "read <path>: <reason>" when reading breaks off.
Result<std::string> ReadFile(const std::filesystem::path& path);

// The value of environment variable `name`, or "" when it is unset.
std::string Getenv(const char* name);

}  // namespace base
