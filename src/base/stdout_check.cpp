#include "base/stdout_check.hpp"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>

namespace base {
namespace {

// The errno of the first failed write to `stdout`, 0 while none failed.
int firstError = 0;

void noteFailure() {
  if (firstError == 0) firstError = errno != 0 ? errno : EIO;
}

// A stream buffer with no buffer of its own: every byte goes straight to `stdout`, as the
// standard library's synchronised buffer does, and a short write notes its errno.
class CheckedStdoutBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    if (std::fputc(traits_type::to_char_type(c), stdout) == EOF) {
      noteFailure();
      return traits_type::eof();
    }
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n <= 0) return 0;
    errno = 0;
    const std::size_t written = std::fwrite(s, 1, static_cast<std::size_t>(n), stdout);
    if (written < static_cast<std::size_t>(n)) noteFailure();
    return static_cast<std::streamsize>(written);
  }
  int sync() override {
    errno = 0;
    if (std::fflush(stdout) == 0) return 0;
    noteFailure();
    return -1;
  }
};

}  // namespace

void WatchStdoutWrites() {
  // Never destroyed: std::cout is flushed at exit, after static objects are gone.
  static auto* buffer = new CheckedStdoutBuffer;
  std::cout.rdbuf(buffer);
}

Error StdoutWriteError() {
  std::cout.flush();
  errno = 0;
  if (std::fflush(stdout) != 0) noteFailure();
  if (firstError == 0 || firstError == EPIPE) return {};
  return LowerCaseReason(SystemError("write /dev/stdout", firstError));
}

}  // namespace base
