// The kubeconfig document in memory: clusters, users, contexts and everything else a
// kubeconfig file holds, including the keys this program does not know.
#pragma once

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
  std::map<std::string, Context> contexts = {};    // "contexts"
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
