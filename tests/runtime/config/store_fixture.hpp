// A temporary HOME with fresh configuration-lock state for each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "runtime/config/store.hpp"
#include "runtime/config/store_internal.hpp"
#include "support/temp_dir.hpp"

namespace runtime {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lock path is fixed by a process's first acquisition; each test is a fresh start.
    internal::forgetLockFilePath();
    internal::setLockTimeout(std::chrono::seconds(30));
  }
  void TearDown() override { internal::forgetLockFilePath(); }

  std::filesystem::path zarnDir() const { return home_ / ".config/zarn"; }
  std::filesystem::path configPath() const { return zarnDir() / "config.yaml"; }
  std::filesystem::path lockPath() const { return zarnDir() / ".zarn.lock"; }
  void writeConfig(const std::string& text) const { home_.Write(".config/zarn/config.yaml", text); }

  // Permission bits of `path`, -1 when it does not exist.
  static int mode(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
  // `bits` as the current umask lets a creation set them.
  static int masked(int bits) {
    mode_t old = ::umask(0);
    ::umask(old);
    return bits & ~static_cast<int>(old);
  }

  support::TempDir home_;
  support::ScopedEnv homeEnv_{"HOME", home_.Path().string()};
  support::ScopedEnv configEnv_{"ZARN_CONFIG", std::nullopt};
};

}  // namespace runtime
