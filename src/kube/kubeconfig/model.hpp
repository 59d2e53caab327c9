// The kubeconfig document in memory: clusters, users, contexts and everything else a
// kubeconfig file holds, including the keys this program does not know.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kube/kubeconfig/yaml_emit.hpp"

namespace kube {

// Named values kept beside the known fields.
using FieldMap = std::map<std::string, YamlValue>;

// Keys of a stanza that the model has no field for, with their values as loaded (plain
// scalars verbatim). They are written back in place (keys sorted like every other key).
using UnknownFields = FieldMap;

// Named extensions ("extensions: [{name, extension}]"): name -> the opaque extension object,
// as kubectl reads it (PlainScalars::AsKubectlReads).
using Extensions = FieldMap;

// One "clusters[].cluster" stanza.
struct Cluster {
  std::string server = {};                    // "server" (always written, "" when empty)
  std::string tlsServerName = {};             // "tls-server-name"
  bool insecureSkipTlsVerify = false;         // "insecure-skip-tls-verify"
  std::string certificateAuthority = {};      // "certificate-authority": path as written
  std::string certificateAuthorityData = {};  // "certificate-authority-data": decoded bytes (PEM)
  std::string proxyUrl = {};                  // "proxy-url"
  bool disableCompression = false;            // "disable-compression"
  Extensions extensions = {};                 // "extensions"
  UnknownFields unknown = {};                 // other keys inside "cluster"
  UnknownFields entryUnknown = {};            // other keys of the list item beside name/cluster
};

// One "users[].user[].exec.env" entry.
struct ExecEnvVar {
  std::string name = {};   // "name"
  std::string value = {};  // "value"
};

// "users[].user.exec": a credential plugin.
struct ExecConfig {
  std::string command = {};            // "command" (always written)
  std::vector<std::string> args = {};  // "args" (when empty: [] if argsListed, else null)
  std::vector<ExecEnvVar> env = {};    // "env" (when empty: [] if envListed, else null)
  // Whether the file gave "args" and "env" as lists: kubectl keeps an empty list as "[]" and
  // writes "null" for one that is absent or null.
  bool argsListed = false;
  bool envListed = false;
  std::string apiVersion = {};      // "apiVersion"
  std::string installHint = {};     // "installHint"
  bool provideClusterInfo = false;  // "provideClusterInfo" (always written)
  // "interactiveMode": "", Never, IfAvailable, Always. Loading sets the default of the v1beta1
  // and v1alpha1 apiVersions, IfAvailable, where the file has none, as kubectl does (and so
  // writes it out on any rewrite).
  std::string interactiveMode = {};
  UnknownFields unknown = {};  // other keys inside "exec"
};

// "users[].user.auth-provider": a legacy built-in auth provider.
struct AuthProviderConfig {
  std::string name = {};                           // "name" (always written)
  std::map<std::string, std::string> config = {};  // "config" (always written)
  // Whether the file gave "config" as a mapping: kubectl writes an empty one as "{}", and
  // "null" where the file has none or null.
  bool configListed = false;
  UnknownFields unknown = {};  // other keys inside "auth-provider"
};

// One "users[].user" stanza (an auth info).
struct AuthInfo {
  std::string clientCertificate = {};      // "client-certificate": path as written
  std::string clientCertificateData = {};  // "client-certificate-data": decoded bytes (PEM)
  std::string clientKey = {};              // "client-key": path as written
  std::string clientKeyData = {};          // "client-key-data": decoded bytes (PEM)
  std::string token = {};                  // "token"
  std::string tokenFile = {};              // "tokenFile": path as written
  std::string impersonate = {};            // "as"
  std::string impersonateUid = {};         // "as-uid"
  std::vector<std::string> impersonateGroups = {};                            // "as-groups"
  std::map<std::string, std::vector<std::string>> impersonateUserExtra = {};  // "as-user-extra"
  std::string username = {};                                                  // "username"
  std::string password = {};                                                  // "password"
  std::optional<AuthProviderConfig> authProvider = {};                        // "auth-provider"
  std::optional<ExecConfig> exec = {};                                        // "exec"
  Extensions extensions = {};                                                 // "extensions"
  UnknownFields unknown = {};       // other keys inside "user"
  UnknownFields entryUnknown = {};  // other keys of the list item beside name/user
};

// One "contexts[].context" stanza.
struct Context {
  std::string cluster = {};         // "cluster" (always written)
  std::string authInfo = {};        // "user" (always written)
  std::string namespace_ = {};      // "namespace"
  Extensions extensions = {};       // "extensions"
  UnknownFields unknown = {};       // other keys inside "context"
  UnknownFields entryUnknown = {};  // other keys of the list item beside name/context

  // Whether the entry holds more than cluster, user and namespace: extensions or keys the
  // model does not know, inside the context or beside it.
  bool HasExtras() const {
    return !extensions.empty() || !unknown.empty() || !entryUnknown.empty();
  }
};

// Many contexts that differ only by name and namespace: "<prefix><namespace>" on `cluster` as
// user `authInfo`, one for each entry of `namespaces`, and the names of contexts to drop. A
// lookup that adds 100,000 contexts passes them in this form, which costs a view a context
// instead of a whole entry.
struct ContextBatch {
  std::string prefix = {};
  std::string cluster = {};
  std::string authInfo = {};
  // Any order, repeats allowed; the texts must outlive the calls the batch is passed to.
  std::vector<std::string_view> namespaces = {};
  // Names of contexts of the document to leave out, sorted; the texts must outlive the calls.
  std::vector<std::string_view> removed = {};

  // `namespaces` sorted, each once: `namespaces` itself when it is so already (servers tend to
  // list names in order), else a sorted copy made in `storage`.
  std::span<const std::string_view> SortedNamespaces(std::vector<std::string_view>& storage) const;
  // Sorts `namespaces` in place, each once: the calls above then need no copy.
  void SortNamespaces();
};

// Texts a document makes itself (set by the program, or unescaped by the YAML reader), in
// chunks that never move: views of them stay valid while the arena lives.
class TextArena {
 public:
  std::string_view Keep(std::string_view text);
  // `first` and `second` kept next to each other: a view of both.
  std::string_view Keep(std::string_view first, std::string_view second);

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// What a few contexts hold beside cluster, user and namespace.
struct ContextExtras {
  Extensions extensions = {};       // "extensions"
  UnknownFields unknown = {};       // other keys inside "context"
  UnknownFields entryUnknown = {};  // other keys of the list item beside name/context
};

// One context of a ContextIndex, as its lookups and iteration give it. Its texts view bytes the
// index holds: the file it was read from, or the index's arena.
struct ContextEntry {
  std::string_view name, cluster, authInfo, namespace_;
  std::uint32_t extras = 0;  // 1 + where its ContextExtras lie in the index; 0 for none

  bool HasExtras() const { return extras != 0; }
};

// The contexts of a kubeconfig: one array sorted by name, each name once. A lookup is a binary
// search; adding many is one merge of two sorted sequences. A kubeconfig file of 750,000
// contexts is held as 750,000 slots of 24 bytes that view its bytes, which the index shares with
// whoever read them (KubeconfigFile::bytes); the cluster and user, which a file's contexts share,
// are held once for each distinct pair. Copies share the bytes and the arena.
class ContextIndex {
  struct Slot;

 public:
  // A whole entry, as Set takes it. Named, as the members in lower case are, after std::map's,
  // so that the reader handles the index like the maps of clusters and users.
  using mapped_type = Context;

  // Iterates the entries in order of their names.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = ContextEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ContextEntry;
    // What `->` gives: the entry, held for the expression.
    struct Arrow {
      ContextEntry entry;
      const ContextEntry* operator->() const { return &entry; }
    };

    const_iterator() = default;
    ContextEntry operator*() const { return index_->entry(*at_); }
    Arrow operator->() const { return {**this}; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator& operator--() { return --at_, *this; }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    friend class ContextIndex;
    const_iterator(const ContextIndex* index, const Slot* at) : index_(index), at_(at) {}
    const ContextIndex* index_ = nullptr;
    const Slot* at_ = nullptr;
  };

  bool empty() const { return slots_.empty(); }
  std::size_t size() const { return slots_.size(); }
  const_iterator begin() const { return {this, slots_.data()}; }
  const_iterator end() const { return {this, slots_.data() + slots_.size()}; }
  // The first entry named `name` or after it.
  const_iterator From(std::string_view name) const;
  // The entry named `name`, if there is one.
  std::optional<ContextEntry> Find(std::string_view name) const;
  bool contains(std::string_view name) const { return Find(name).has_value(); }
  // The extensions and unknown keys of `entry` (all empty for most).
  const ContextExtras& Extras(const ContextEntry& entry) const;
  // Whether any entry holds extensions or unknown keys.
  bool AnyExtras() const { return withExtras_ > 0; }
  // The entry with its texts copied, as a whole context.
  Context ToContext(const ContextEntry& entry) const;

  // Adds the context `name`, or replaces the one of that name.
  void Set(std::string_view name, const Context& context);
  // Sets each of `contexts` (any order; of two with one name the later wins), in one merge.
  void SetAll(std::vector<std::pair<std::string, Context>> contexts);
  // Adds the contexts of `batch`, replacing those of the same names, and removes its `removed`
  // contexts, in one merge.
  void Add(const ContextBatch& batch);
  void clear() { *this = ContextIndex(); }

  // For the reader. Whether `name` comes after every name held (appending it needs no search).
  bool ComesLast(std::string_view name) const {
    return slots_.empty() || nameOf(slots_.back()) < name;
  }
  // Appends the context `name` (which ComesLast), copying its texts into the arena.
  void Append(std::string_view name, const Context& context);
  // Holds on to `bytes`, which AppendViewing's texts lie in.
  void HoldBytes(std::shared_ptr<const std::string> bytes) { bytes_ = std::move(bytes); }
  // Appends `entry` (whose name ComesLast, without extras), whose texts lie in the held bytes.
  void AppendViewing(const ContextEntry& entry);
  void Reserve(std::size_t count) { slots_.reserve(count); }

 private:
  // An entry as held. The namespace lies `namespaceAt` bytes from the start of the name (in the
  // file, or next to it in the arena); `shape` indexes the cluster, user and extras.
  struct Slot {
    const char* name = nullptr;
    std::uint32_t nameSize = 0;
    std::int32_t namespaceAt = 0;
    std::uint32_t namespaceSize = 0;
    std::uint32_t shape = 0;
  };
  // The cluster and user of slots, and the extras of one (1 + index in extras_; 0 for none).
  // Shapes without extras are shared by all slots that name the same cluster and user.
  struct Shape {
    std::string_view cluster, authInfo;
    std::uint32_t extras = 0;
  };

  static std::string_view nameOf(const Slot& slot) { return {slot.name, slot.nameSize}; }
  ContextEntry entry(const Slot& slot) const;
  // The slot for `entry`; its texts must lie in the held bytes or the arena.
  Slot slot(const ContextEntry& entry);
  // The slot for `context` under `name`, its texts kept in the arena.
  Slot make(std::string_view name, const Context& context);
  std::uint32_t shapeOf(std::string_view cluster, std::string_view authInfo, std::uint32_t extras);
  // Merges `added` (sorted by name, each once) into the slots in one pass: an added slot
  // replaces the one of its name; those named in `removed` (sorted) are left out.
  void merge(const std::vector<Slot>& added, std::span<const std::string_view> removed);

  std::vector<Slot> slots_;
  std::vector<Shape> shapes_;
  std::map<std::pair<std::string_view, std::string_view>, std::uint32_t> plainShapes_;
  std::vector<ContextExtras> extras_;
  std::size_t withExtras_ = 0;  // entries with extras
  std::shared_ptr<const std::string> bytes_;
  std::shared_ptr<TextArena> arena_ = std::make_shared<TextArena>();
};

// "preferences".
struct Preferences {
  bool colors = false;         // "colors"
  Extensions extensions = {};  // "extensions"
  UnknownFields unknown = {};  // other keys inside "preferences"
};

// A whole kubeconfig. Clusters and users live in maps keyed by name, contexts in a sorted
// index; all are written sorted by name, as kubectl does.
struct Kubeconfig {
  std::string apiVersion = "v1";  // "apiVersion" as loaded ("" and "__internal" write as v1)
  std::string kind = "Config";    // "kind"
  Preferences preferences = {};
  std::map<std::string, Cluster> clusters = {};    // "clusters"
  std::map<std::string, AuthInfo> authInfos = {};  // "users"
  ContextIndex contexts = {};                      // "contexts"
  std::string currentContext = {};                 // "current-context"
  Extensions extensions = {};                      // "extensions"
  UnknownFields unknown = {};                      // other top-level keys
  // The path the document was loaded from, as given (symlinks not followed); empty when it
  // came from bytes. Relative file references resolve against its directory.
  std::filesystem::path location = {};
};

}  // namespace kube
