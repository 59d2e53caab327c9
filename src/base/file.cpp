#include "base/file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace base {

namespace {

// Opens `path` for reading and hands each block read to `take`; `size` learns a regular file's
// size first (0 for other files). Either returns false to stop reading.
Error readBlocks(const std::filesystem::path& path, bool noWaitForWriter,
                 const std::function<bool(size_t)>& size,
                 const std::function<bool(std::string_view)>& take) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (noWaitForWriter ? O_NONBLOCK : 0));
  if (fd < 0) return SystemError("open " + path.string(), errno);
  // Reads block again once open: only the wait for a FIFO's writer is skipped.
  if (noWaitForWriter) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Error("read " + path.string() + ": is a directory");
  }
  if (!size(known && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0)) {
    ::close(fd);
    return {};
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return SystemError("read " + path.string(), err);
    }
    if (!take(std::string_view(buf, static_cast<size_t>(n)))) break;
  }
  ::close(fd);
  return {};
}

// Makes the memory of a large buffer about to be filled ready in one call: huge pages where
// the system gives them on request, and every page faulted in at once. Page by page, a first
// write to fresh memory costs a fault per 4 KB, which on a virtual machine costs more than
// reading the page's bytes.
void prefault(char* data, size_t size) {
  constexpr size_t kPage = 4096;
  if (size < (1 << 20)) return;
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
  if (last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}  // namespace

Result<std::string> ReadFile(const std::filesystem::path& path, const ReadOptions& options) {
  std::string data;
  bool tooLarge = false;
  auto error = readBlocks(
      path, options.noWaitForWriter,
      [&](size_t size) {
        tooLarge = size > options.maxBytes;
        if (!tooLarge) {
          data.reserve(size);
          prefault(data.data(), size);
        }
        return !tooLarge;
      },
      [&](std::string_view block) {
        data.append(block);
        tooLarge = data.size() > options.maxBytes;  // a growing or special file
        return !tooLarge;
      });
  if (tooLarge) {
    return Fail(path.string() + " is larger than " + std::to_string(options.maxBytes) + " bytes");
  }
  if (error) return options.unreadableAsEmpty ? Result<std::string>() : Fail(error);
  return data;
}

Result<bool> FileHolds(const std::filesystem::path& path, std::string_view bytes) {
  size_t at = 0;
  bool same = true;
  auto error = readBlocks(
      path, false,
      [&](size_t size) {
        same = size == 0 || size == bytes.size();
        return true;
      },
      [&](std::string_view block) {
        same = same && bytes.substr(at, block.size()) == block;
        at += block.size();
        return same;
      });
  if (error) return Fail(error);
  return same && at == bytes.size();
}

Error MakeDirectories(const std::filesystem::path& dir, mode_t mode) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Error() : Error("mkdir " + dir.string() + ": not a directory");
  }
  const std::filesystem::path parent = dir.parent_path();
  if (parent != dir) {
    if (auto error = MakeDirectories(parent, mode)) return error;
  }
  if (::mkdir(dir.c_str(), mode) == 0) return {};
  if (errno != EEXIST) return SystemError("mkdir " + dir.string(), errno);
  // Made meanwhile by someone else, or a link to nowhere.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Error("mkdir " + dir.string() + ": not a directory");
  }
  return {};
}

std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace base
