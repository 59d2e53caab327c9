// Writing a kubeconfig so that a crash at any moment leaves the old or the new file: the
// content goes to a temporary file beside the target, is flushed, then renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kube/kubeconfig/kubeconfig.hpp"

namespace kube {
namespace {

namespace fs = std::filesystem;

base::Error sysError(const std::string& what, const fs::path& path, int err) {
  return base::Error(what + " " + path.string() + ": " + std::strerror(err));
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

// mkdir -p with mode 0755 for every directory it creates.
base::Error makeDirectories(const fs::path& dir) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? base::Error() : base::Error("mkdir " + dir.string() + ": not a directory");
  }
  if (auto err = makeDirectories(dir.parent_path())) return err;
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return sysError("mkdir", dir, errno);
  return {};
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

// Writes what `produce` hands to its sink to `requested`, atomically.
base::Error writeFileAtomically(const fs::path& requested,
                                const std::function<base::Error(const TextSink&)>& produce) {
  auto target = followLinks(requested);
  if (!target) return target.error();
  fs::path dir = target->parent_path();
  if (auto err = makeDirectories(dir)) return err;

  struct stat st {};
  bool exists = ::stat(target->c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return base::Error("write " + requested.string() + ": is a directory");
  mode_t mode = exists ? (st.st_mode & 07777) : 0600;

  std::string name(".");
  name.append(target->filename().string()).append(".tmp-XXXXXX");
  std::string tmpl = ((dir.empty() ? fs::path(".") : dir) / name).string();
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return sysError("write", requested, errno);
  fs::path tmp = tmpl;
  auto fail = [&](base::Error err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return err;
  };
  const TextSink sink = [&](std::string_view piece) { return writeAll(fd, piece, tmp); };
  if (auto err = produce(sink)) return fail(err);
  if (::fchmod(fd, mode) != 0) return fail(sysError("chmod", tmp, errno));
  // Keep the owner too; only privileged callers can, and failing here changes nothing.
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
  }
  if (::fsync(fd) != 0) return fail(sysError("sync", tmp, errno));
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return sysError("close", tmp, err);
  }
  if (::rename(tmp.c_str(), target->c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return sysError("rename", *target, err);
  }
  // The directory is not synced: after a crash the rename may be lost, which leaves the old
  // file whole; the new content itself was on disk before the rename.
  return {};
}

}  // namespace

base::Error WriteKubeconfigFile(const Kubeconfig& config, const std::filesystem::path& path) {
  return writeFileAtomically(
      path, [&](const TextSink& sink) { return sink(SerializeKubeconfig(config)); });
}

base::Error WriteKubeconfigFile(const Kubeconfig& config, const ContextBatch& added,
                                const std::filesystem::path& path) {
  return writeFileAtomically(
      path, [&](const TextSink& sink) { return SerializeKubeconfigTo(config, added, sink); });
}

}  // namespace kube
