#include "base/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace base {

namespace {

// Opens `path` for reading and hands each block read to `take` (which returns false to stop);
// `size` learns the file's size first (0 when unknown).
Error readBlocks(const std::filesystem::path& path, const std::function<void(size_t)>& size,
                 const std::function<bool(std::string_view)>& take) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error("open " + path.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Error("read " + path.string() + ": is a directory");
  }
  size(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Error("read " + path.string() + ": " + std::strerror(err));
    }
    if (!take(std::string_view(buf, static_cast<size_t>(n)))) break;
  }
  ::close(fd);
  return {};
}

}  // namespace

Result<std::string> ReadFile(const std::filesystem::path& path) {
  std::string data;
  auto error = readBlocks(
      path, [&](size_t size) { data.reserve(size); },
      [&](std::string_view block) {
        data.append(block);
        return true;
      });
  if (error) return Fail(error);
  return data;
}

Result<bool> FileHolds(const std::filesystem::path& path, std::string_view bytes) {
  size_t at = 0;
  bool same = true;
  auto error = readBlocks(
      path, [&](size_t size) { same = size == 0 || size == bytes.size(); },
      [&](std::string_view block) {
        same = same && bytes.substr(at, block.size()) == block;
        at += block.size();
        return same;
      });
  if (error) return Fail(error);
  return same && at == bytes.size();
}

std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace base
