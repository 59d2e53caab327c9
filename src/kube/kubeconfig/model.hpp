// The kubeconfig document in memory: clusters, users, contexts and everything else a
// kubeconfig file holds, including the keys this program does not know.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kube/kubeconfig/yaml_emit.hpp"

namespace kube {

// Named values kept beside the known fields. Nearly always empty, and held by every entry
// of a kubeconfig with tens of thousands of contexts: until the first value it costs one pointer
// instead of an empty std::map (48 bytes, three of them in each context). With 100,000 contexts
// that takes the run's peak memory from 80 to 68 MiB.
class FieldMap {
 public:
  using Map = std::map<std::string, YamlValue>;
  using value_type = Map::value_type;
  using const_iterator = Map::const_iterator;

  FieldMap() = default;
  FieldMap(std::initializer_list<value_type> items) {
    if (items.size() > 0) map_ = std::make_unique<Map>(items);
  }
  FieldMap(const FieldMap& other)
      : map_(other.empty() ? nullptr : std::make_unique<Map>(*other.map_)) {}
  FieldMap& operator=(const FieldMap& other) {
    if (this != &other) map_ = other.empty() ? nullptr : std::make_unique<Map>(*other.map_);
    return *this;
  }
  FieldMap(FieldMap&&) noexcept = default;
  FieldMap& operator=(FieldMap&&) noexcept = default;

  bool empty() const { return !map_ || map_->empty(); }
  std::size_t size() const { return map_ ? map_->size() : 0; }
  const_iterator begin() const { return map_ ? map_->cbegin() : none().cbegin(); }
  const_iterator end() const { return map_ ? map_->cend() : none().cend(); }
  const_iterator find(const std::string& key) const { return map_ ? map_->find(key) : end(); }
  bool contains(const std::string& key) const { return map_ && map_->contains(key); }
  const YamlValue& at(const std::string& key) const {
    if (!map_) throw std::out_of_range("FieldMap::at");
    return map_->at(key);
  }
  YamlValue& operator[](const std::string& key) {
    if (!map_) map_ = std::make_unique<Map>();
    return (*map_)[key];
  }

 private:
  static const Map& none() {
    static const Map empty;
    return empty;
  }
  std::unique_ptr<Map> map_;
};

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

// The contexts of a kubeconfig by name, in name order, with std::map's interface. Held as map
// nodes, a kubeconfig of 750,000 contexts costs 138 MB. Read from a file, a context that holds
// only cluster, user and namespace, each written verbatim in the file, is kept instead as a
// 16-byte record of where its texts lie in the file's bytes, which the map holds on to. The map
// interface turns a record into a full entry when it reaches it (begin() turns all of them,
// even on a const map); Lookup and ForEachFrom read records where they are.
class ContextMap {
 public:
  using Map = std::map<std::string, Context>;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;
  using value_type = Map::value_type;

  // A context's cluster, user and namespace; `full` is the entry when the map holds it whole.
  struct View {
    std::string_view cluster, authInfo, namespace_;
    const Context* full = nullptr;
    bool HasExtras() const { return full != nullptr && full->HasExtras(); }
    // The context as a whole entry: the map's own, or one made of the three texts.
    Context ToContext() const {
      if (full != nullptr) return *full;
      return {.cluster = std::string(cluster),
              .authInfo = std::string(authInfo),
              .namespace_ = std::string(namespace_)};
    }
  };

  bool empty() const { return map_.empty() && live_ == 0; }
  std::size_t size() const { return map_.size() + live_; }
  iterator begin() {
    materializeAll();
    return map_.begin();
  }
  const_iterator begin() const {
    materializeAll();
    return map_.cbegin();
  }
  iterator end() { return map_.end(); }
  const_iterator end() const { return map_.cend(); }
  iterator find(const std::string& name) {
    materialize(name);
    return map_.find(name);
  }
  const_iterator find(const std::string& name) const {
    materialize(name);
    return map_.find(name);
  }
  bool contains(std::string_view name) const { return Lookup(name).has_value(); }
  Context& at(const std::string& name) {
    materialize(name);
    return map_.at(name);
  }
  const Context& at(const std::string& name) const {
    materialize(name);
    return map_.at(name);
  }
  Context& operator[](const std::string& name) {
    materialize(name);
    return map_[name];
  }
  template <typename V>
  std::pair<iterator, bool> emplace(std::string name, V&& value) {
    materialize(name);
    return map_.emplace(std::move(name), std::forward<V>(value));
  }
  template <typename V>
  std::pair<iterator, bool> insert_or_assign(std::string name, V&& value) {
    dropRecord(name);
    return map_.insert_or_assign(std::move(name), std::forward<V>(value));
  }
  std::size_t erase(const std::string& name) { return dropRecord(name) ? 1 : map_.erase(name); }
  void clear();

  // The context named `name`, without making a record into an entry.
  std::optional<View> Lookup(std::string_view name) const;
  // Calls f(name, view) for each context named `from` or after it, in name order, until f
  // returns false. The names view the map's keys or the file's bytes: they live as long as the
  // entry is not erased.
  template <typename F>
  void ForEachFrom(std::string_view from, F&& f) const;
  // Whether any context holds extensions or unknown keys (a record never does).
  bool AnyExtras() const;
  // Every context as a full entry.
  const Map& Materialized() const {
    materializeAll();
    return map_;
  }

  // For the reader. The bytes that AppendRecord's texts lie in.
  void SetSource(std::shared_ptr<const std::string> bytes);
  // Whether `name` comes after every name held, so that appending it needs no search.
  bool ComesLast(std::string_view name) const;
  // Appends the context `name` (which ComesLast) as a record; false where the texts do not all
  // lie in the source or a size passes what a record holds.
  bool AppendRecord(std::string_view name, std::string_view cluster, std::string_view authInfo,
                    std::string_view namespace_);
  void ReserveRecords(std::size_t count) { records_.reserve(count); }

 private:
  struct Record {
    uint32_t name = 0, namespace_ = 0;  // offsets into the source
    uint16_t nameSize = 0, namespaceSize = 0;
    uint16_t pair = 0;  // index into pairs_: cluster and user
    bool dead = false;  // made into an entry, or erased
  };
  std::string_view text(uint32_t offset, uint16_t size) const {
    return std::string_view(*source_).substr(offset, size);
  }
  std::string_view nameOf(const Record& r) const { return text(r.name, r.nameSize); }
  static View viewOf(const Context& c) { return {c.cluster, c.authInfo, c.namespace_, &c}; }
  View viewOf(const Record& r) const {
    const auto& [cluster, user] = pairs_[r.pair];
    return {cluster, user, text(r.namespace_, r.namespaceSize)};
  }
  // The live record named `name`, or nullptr.
  const Record* record(std::string_view name) const;
  // Makes the record named `name` (if any) into an entry.
  void materialize(std::string_view name) const;
  void materializeAll() const;
  // Marks the record named `name` dead; false when there is none.
  bool dropRecord(std::string_view name);

  mutable Map map_;
  mutable std::vector<Record> records_;  // sorted by name; disjoint from map_'s keys
  mutable std::size_t live_ = 0;
  std::vector<std::pair<std::string_view, std::string_view>> pairs_;  // distinct cluster, user
  std::shared_ptr<const std::string> source_;
};

template <typename F>
void ContextMap::ForEachFrom(std::string_view from, F&& f) const {
  auto entry = map_.lower_bound(std::string(from));
  auto rec =
      std::lower_bound(records_.begin(), records_.end(), from,
                       [this](const Record& r, std::string_view n) { return nameOf(r) < n; });
  while (true) {
    while (rec != records_.end() && rec->dead) ++rec;
    const bool entries = entry != map_.end(), records = rec != records_.end();
    if (!entries && !records) return;
    if (records && (!entries || nameOf(*rec) < entry->first)) {
      if (!f(nameOf(*rec), viewOf(*rec))) return;
      ++rec;
    } else {
      if (!f(std::string_view(entry->first), viewOf(entry->second))) return;
      ++entry;
    }
  }
}

// "preferences".
struct Preferences {
  bool colors = false;         // "colors"
  Extensions extensions = {};  // "extensions"
  UnknownFields unknown = {};  // other keys inside "preferences"
};

// A whole kubeconfig. Named entries live in maps keyed by name: look them up, add or replace
// them by name (`contexts["lab-dev"] = ctx`). They are written sorted by name, as kubectl does.
struct Kubeconfig {
  std::string apiVersion = "v1";  // "apiVersion" as loaded ("" and "__internal" write as v1)
  std::string kind = "Config";    // "kind"
  Preferences preferences = {};
  std::map<std::string, Cluster> clusters = {};    // "clusters"
  std::map<std::string, AuthInfo> authInfos = {};  // "users"
  ContextMap contexts = {};                        // "contexts"
  std::string currentContext = {};                 // "current-context"
  Extensions extensions = {};                      // "extensions"
  UnknownFields unknown = {};                      // other top-level keys
  // The path the document was loaded from, as given (symlinks not followed); empty when it
  // came from bytes. Relative file references resolve against its directory.
  std::filesystem::path location = {};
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
};

}  // namespace kube
