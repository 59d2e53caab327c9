// Writing a kubeconfig so that a crash at any moment leaves the old or the new file: the
// content goes to a temporary file beside the target, is flushed, then renamed over it (the
// rename may wait for the caller's lock; the writing does not). A target that cannot be
// replaced by a rename (a bind-mounted file) is rewritten in place from that file instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/error.hpp"
#include "base/file.hpp"
#include "kube/kubeconfig/kubeconfig.hpp"

namespace kube {
namespace {

namespace fs = std::filesystem;

base::Error sysError(const std::string& what, const fs::path& path, int err) {
  return base::SystemError(what + " " + path.string(), err);
}

// `path` with every symlink along the final component followed, so that the rename replaces
// the file the link points at and the link itself stays.
base::Result<fs::path> followLinks(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return base::Fail("readlink " + path.string() + ": " + ec.message());
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return base::Fail("write " + path.string() + ": too many levels of symbolic links");
}

base::Error writeAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Temporary files are named ".<target>.tmp-<pid>-XXXXXX": the process id tells a later run
// whether the writer still lives.
std::string tempPrefix(const fs::path& target) {
  return "." + target.filename().string() + ".tmp-";
}

// Removes the temporary files beside `target` whose writer no longer runs (killed before its
// rename). Files of live processes and names of another form are left alone.
void removeStaleTemps(const fs::path& dir, const fs::path& target) {
  const std::string prefix = tempPrefix(target);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos ||
        rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

// Reserves the disk space of a `size`-byte file for `fd`, whose content is `oldSize` bytes,
// without changing a byte of that content: fails when the file system cannot hold the new
// file, before anything is written.
int reserve(int fd, off_t size, off_t oldSize) {
  if (size == 0) return 0;
  int r;
  do {
    r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // No preallocation on this file system: grow the file to the new size (zeros after the old
  // content), and cut it back to the old size when that fails.
  if (size <= oldSize) return 0;
  const int err = ::posix_fallocate(fd, oldSize, size - oldSize);
  if (err != 0) (void)!::ftruncate(fd, oldSize);
  return err;
}

// Copies the flushed file `temp` over the content of `target`, keeping its inode: for a
// target that a rename cannot replace. The space is reserved first; after that a failure
// (or a kill) part way can leave the target torn, as kubectl's own in-place write can.
base::Error rewriteInPlace(const fs::path& temp, const fs::path& target) {
  const int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return sysError("open", temp, errno);
  const int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return sysError("open", target, err);
  }
  auto fail = [&](const std::string& what, int err, const fs::path& path) {
    ::close(in);
    ::close(out);
    return sysError(what, path, err);
  };
  struct stat from {
  }, to{};
  if (::fstat(in, &from) != 0) return fail("stat", errno, temp);
  if (::fstat(out, &to) != 0) return fail("stat", errno, target);
  if (int err = reserve(out, from.st_size, to.st_size)) return fail("write", err, target);
  std::string buffer(std::size_t{1} << 20, '\0');
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(in, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("read", errno, temp);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail("write", errno, target);
      done += w;
    }
    at += n;
  }
  if (::ftruncate(out, at) != 0) return fail("truncate", errno, target);
  if (::fsync(out) != 0) return fail("sync", errno, target);
  ::close(in);
  if (::close(out) != 0) return sysError("close", target, errno);
  return {};
}

}  // namespace

base::Result<PendingKubeconfigFile> PendingKubeconfigFile::Create(const Kubeconfig& config,
                                                                  const ContextBatch& added,
                                                                  const fs::path& path) {
  auto target = followLinks(path);
  if (!target) return base::Fail(target.error());
  fs::path dir = target->parent_path();
  if (auto err = base::MakeDirectories(dir, 0755)) return base::Fail(err);
  removeStaleTemps(dir, *target);

  struct stat st {};
  bool exists = ::stat(target->c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode))
    return base::Fail("write " + path.string() + ": is a directory");
  mode_t mode = exists ? (st.st_mode & 07777) : 0600;

  std::string name = tempPrefix(*target) + std::to_string(::getpid()) + "-XXXXXX";
  std::string tmpl = ((dir.empty() ? fs::path(".") : dir) / name).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return base::Fail(sysError("write", path, errno));
  fs::path tmp = tmpl;
  auto fail = [&](base::Error err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return base::Fail(err);
  };
  // Errors name the kubeconfig: the temporary file is removed by the time they are seen.
  // Each piece is handed to the disk as soon as it is written, so that the flush at the end
  // waits for little more than the last piece (a kubeconfig of 750,000 contexts: 73 MB).
  off_t written = 0;
  const TextSink sink = [&](std::string_view piece) {
    if (auto err = writeAll(fd, piece, path)) return err;
    ::sync_file_range(fd, written, static_cast<off_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
    written += static_cast<off_t>(piece.size());
    return base::Error();
  };
  if (auto err = SerializeKubeconfigTo(config, added, sink)) return fail(err);
  if (::fchmod(fd, mode) != 0) return fail(sysError("chmod", tmp, errno));
  // Keep the owner too; only privileged callers can, and failing here changes nothing.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
  }
  if (::fsync(fd) != 0) return fail(sysError("sync", path, errno));
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return base::Fail(sysError("close", tmp, err));
  }
  return PendingKubeconfigFile(std::move(tmp), std::move(*target));
}

PendingKubeconfigFile::PendingKubeconfigFile(PendingKubeconfigFile&& other) noexcept
    : temp_(std::exchange(other.temp_, {})), target_(std::move(other.target_)) {}

PendingKubeconfigFile::~PendingKubeconfigFile() { Discard(); }

void PendingKubeconfigFile::Discard() {
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  temp_.clear();
}

base::Error PendingKubeconfigFile::Commit() {
  if (temp_.empty()) return base::Error("write " + target_.string() + ": nothing left to rename");
  // The directory is not synced: after a crash the rename may be lost, which leaves the old
  // file whole; the new content itself was on disk before the rename.
  if (renameCall(temp_.c_str(), target_.c_str()) != 0) {
    int err = errno;
    // A mount point (a single file bind-mounted into a container) or another file system.
    base::Error error = err == EBUSY || err == EXDEV ? rewriteInPlace(temp_, target_)
                                                     : sysError("rename", target_, err);
    Discard();
    return error;
  }
  temp_.clear();
  return {};
}

base::Error WriteKubeconfigFile(const Kubeconfig& config, const std::filesystem::path& path) {
  return WriteKubeconfigFile(config, ContextBatch{}, path);
}

base::Error WriteKubeconfigFile(const Kubeconfig& config, const ContextBatch& added,
                                const std::filesystem::path& path) {
  auto pending = PendingKubeconfigFile::Create(config, added, path);
  if (!pending) return pending.error();
  return pending->Commit();
}

}  // namespace kube
