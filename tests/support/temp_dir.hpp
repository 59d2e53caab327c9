// Test fixtures for the file system and the environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace support {

// A fresh directory under the system temporary directory, removed with everything in it when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // `relative` below the directory.
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }
  // Writes `content` to `relative` (parents created) and returns the full path.
  std::filesystem::path Write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) environment variable `name` for the object's lifetime, then
// restores what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The whole content of `path`, or "" when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

}  // namespace support
