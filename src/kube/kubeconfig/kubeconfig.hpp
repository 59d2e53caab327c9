// Loading, writing, merging and locking kubeconfig files. Include this one header: it brings
// the model (model.hpp) and the client configuration selection (client_config.hpp).
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "kube/kubeconfig/client_config.hpp"
#include "kube/kubeconfig/model.hpp"

namespace kube {

// ---- Loading ----

// The document in `data` (YAML or JSON; empty or comment-only = an empty configuration).
// Fails on bad YAML, wrong types, bad base64 in a "-data" field, a name repeated in a list or
// an apiVersion other than v1/__internal; the message names the offending key. Accepts the
// internal form (apiVersion "__internal", clusters/users/contexts as maps from name to stanza).
base::Result<Kubeconfig> LoadKubeconfig(std::string_view data);

// The kubeconfig file at `path`, with `location` set to `path`. A missing or unreadable file
// fails with "open <path>: <reason>"; a bad document with
// "error loading config file \"<path>\": <cause>".
base::Result<Kubeconfig> LoadKubeconfigFile(const std::filesystem::path& path);

// A kubeconfig file as it was loaded: its bytes and the document they hold (whose contexts
// may view the bytes).
struct KubeconfigFile {
  std::shared_ptr<const std::string> bytes = {};
  Kubeconfig document = {};
};

// LoadKubeconfigFile keeping the bytes it read (same errors): a caller that writes the file
// later can tell whether another program changed it meanwhile by comparing bytes.
base::Result<KubeconfigFile> ReadKubeconfigFile(const std::filesystem::path& path);

// Checks the file at `path` exactly as LoadKubeconfigFile does (same errors) but keeps no
// clusters, users or contexts: for callers that need only current-context, preferences or
// extensions of a large file.
base::Result<Kubeconfig> CheckKubeconfigFile(const std::filesystem::path& path);

// ---- Writing ----

// The document as kubectl writes it (sorted keys, 2-space indent, list items flush with
// their key, empty optional fields omitted), unknown keys included. File references are
// written exactly as they were loaded.
std::string SerializeKubeconfig(const Kubeconfig& config);

// Receives serialized text piece by piece, in order; an error stops the serialization.
using TextSink = std::function<base::Error(std::string_view piece)>;

// SerializeKubeconfig(config) with the contexts of `added` in it (replacing entries of the
// same name) and its `removed` contexts left out, handed to `sink` in pieces of a few hundred
// KB instead of returned whole.
base::Error SerializeKubeconfigTo(const Kubeconfig& config, const ContextBatch& added,
                                  const TextSink& sink);

// Writes `config` to `path` safely: missing directories are created 0755, a new file is 0600,
// an existing file keeps its mode (and owner when permitted); the content goes to a temporary
// file in the target's directory, is flushed to disk and renamed over the target. A symlinked
// `path` is written through to its final target. On failure the old file is untouched.
// A target that a rename cannot replace (a bind-mounted file: EBUSY; EXDEV) is rewritten in
// place instead, as kubectl writes every kubeconfig: its new size is reserved first, so that a
// full file system fails before the old content changes, but a kill in the middle of that
// copy can leave the file torn.
// Does not take the lock: hold a KubeconfigLock around read-modify-write cycles.
base::Error WriteKubeconfigFile(const Kubeconfig& config, const std::filesystem::path& path);
// The same with the contexts of `added` in the document (replacing entries of the same name);
// the text goes to the file as it is made.
base::Error WriteKubeconfigFile(const Kubeconfig& config, const ContextBatch& added,
                                const std::filesystem::path& path);

// A new kubeconfig file made in full beside its target under a temporary name and flushed to
// disk, but not yet in place: Commit renames it over the target, so that a lock need only be
// held for the rename. Dropped uncommitted, it is removed. Movable, not assignable.
class PendingKubeconfigFile {
 public:
  // Writes `config` with the contexts of `added` as WriteKubeconfigFile does, short of the
  // rename. Temporary files that runs of this program killed before their rename left beside
  // `path` are removed first.
  static base::Result<PendingKubeconfigFile> Create(const Kubeconfig& config,
                                                    const ContextBatch& added,
                                                    const std::filesystem::path& path);
  PendingKubeconfigFile(PendingKubeconfigFile&& other) noexcept;
  PendingKubeconfigFile(const PendingKubeconfigFile&) = delete;
  PendingKubeconfigFile& operator=(const PendingKubeconfigFile&) = delete;
  ~PendingKubeconfigFile();

  // Renames the file over its target (once); copies it into the target in place when the
  // target cannot be replaced by a rename (see WriteKubeconfigFile).
  base::Error Commit();
  // Removes the file unless committed. Idempotent.
  void Discard();

  // The rename(2) that Commit calls: ::rename. A test puts a stand-in here to see what each
  // error of a rename does, EXDEV too, which a rename within one directory never gives.
  static inline int (*renameCall)(const char* from, const char* to) = ::rename;

 private:
  PendingKubeconfigFile(std::filesystem::path temp, std::filesystem::path target)
      : temp_(std::move(temp)), target_(std::move(target)) {}
  std::filesystem::path temp_;
  std::filesystem::path target_;
};

// ---- File references ----

// The directory that relative file references of `config` resolve against: the directory of
// `location` as given (symlinks not followed), or the current directory for bytes.
std::filesystem::path KubeconfigDir(const Kubeconfig& config);

// `reference` (certificate-authority, client-certificate, client-key, tokenFile) resolved
// against `baseDir` and cleaned ("./x" -> "<baseDir>/x", "/a/./b" -> "/a/b"): "" stays "".
std::filesystem::path ResolveReference(const std::filesystem::path& baseDir,
                                       const std::string& reference);

// An exec plugin's `command` resolved as a reference when it contains "/"; a bare command name
// is returned unchanged (it is looked up in PATH when run).
std::string ResolveExecCommand(const std::filesystem::path& baseDir, const std::string& command);

// ---- Lock ----

// How long Acquire waits for another holder before giving up.
inline constexpr std::chrono::milliseconds kKubeconfigLockWait{5000};

// kubectl's kubeconfig lock: the file "<kubeconfig>.lock" (path as given), created exclusively
// and removed on release. This program writes its process id, host and boot into the locks it
// creates; a lock whose owner no longer runs on this machine (a killed run) is removed and
// taken. An empty lock (kubectl's) or one of a live owner is waited for. Hold it across a whole
// load-modify-write so that kubectl's config commands and this program never lose each other's
// changes. Movable, not assignable; released when destroyed.
class KubeconfigLock {
 public:
  // Takes the lock for the kubeconfig at `path` (its directory is created 0755 when missing),
  // retrying until `wait` has passed. Fails with a message naming the lock file and telling
  // how to remove it when it was left behind by a crashed process.
  static base::Result<KubeconfigLock> Acquire(const std::filesystem::path& path,
                                              std::chrono::milliseconds wait = kKubeconfigLockWait);

  KubeconfigLock(KubeconfigLock&& other) noexcept;
  KubeconfigLock(const KubeconfigLock&) = delete;
  KubeconfigLock& operator=(const KubeconfigLock&) = delete;
  ~KubeconfigLock();

  // The kubeconfig path this lock protects.
  const std::filesystem::path& Path() const { return path_; }
  // The lock file, "<kubeconfig>.lock".
  std::filesystem::path LockFile() const;
  // Removes the lock file now; fails when it cannot be removed. Idempotent.
  base::Error Release();

 private:
  explicit KubeconfigLock(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool held_ = false;
};

// Where the lock reports, at debug level, that it removed a lock left by a killed run
// (nowhere until set). Process-wide; set once at start.
void SetKubeconfigLockDebugLog(std::function<void(const std::string&)> log);

// ---- Merge utilities ----

// The default kubeconfig file: with KUBECONFIG set, the first of its ":"-separated entries
// (empty ones skipped) that exists, else the first entry; otherwise "$HOME/.kube/config".
std::filesystem::path GetDefaultKubeConfigFile();

// Merges the kubeconfig document `data` into the file at `path` (GetDefaultKubeConfigFile()
// when empty) without switching its current context: the file ends up equal to the new
// document with the file's current-context kept; a missing file gets the new document as it
// is. Errors: "unable to load kubeconfig: ..." (bad `data`), "unable to load kube config: ..."
// (bad file), "failed to merge config: ...", or the write error unchanged. Takes the lock for
// the duration; the file is untouched on any failure.
base::Error MergeKubeConfigWithoutSwitchContext(std::string_view data,
                                                const std::filesystem::path& path);

// The same merge into `lock.Path()` for a caller that already holds its lock.
base::Error MergeKubeConfigWithoutSwitchContextLocked(std::string_view data,
                                                      const KubeconfigLock& lock);

// The merge for a caller that read the file under `lock` and changed the document in memory
// (saves serialising a large document only to parse it back): the document, which holds the
// file's current context, is written as it is, without reading the file again, with the
// contexts of `added` in it (replacing entries of the same name): for adding many thousand
// contexts without building an entry for each.
base::Error MergeKubeConfigWithoutSwitchContextLocked(Kubeconfig document,
                                                      const ContextBatch& added,
                                                      const KubeconfigLock& lock);

}  // namespace kube
