// The general logger's lines captured for one test.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "runtime/log/levelled_logger.hpp"

namespace support {

// Captures the general logger's lines at `level`, without colour, for the object's lifetime.
class CapturedLog {
 public:
  explicit CapturedLog(std::int64_t level) {
    auto& logger = runtime::GeneralLogger();
    oldLevel_ = logger.Level();
    logger.SetLevel(level);
    logger.SetOutput(&out_);
    logger.SetStylingHook([] { return false; });
  }
  ~CapturedLog() {
    auto& logger = runtime::GeneralLogger();
    logger.SetLevel(oldLevel_);
    logger.SetOutput(nullptr);
    logger.SetStylingHook({});
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  std::string Text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::int64_t oldLevel_ = 0;
};

}  // namespace support
