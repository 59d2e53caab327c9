/*
 * Looks up contexts in the configuration document by name or by the type they are active for. A
 * type goes through CurrentContext to a name, and the name through a linear scan of KnownContexts,
 * so both kinds of query end in the same search. The context queries return pointers into
 * KnownContexts, not copies, so a caller that changes a context through one changes the document
 * itself.
 */
#include "runtime/config/client_config.hpp"

#include "base/text_escape.hpp"

namespace runtime {
namespace {

std::string quote(std::string_view text) { return base::Quote(text, base::kQuoteFewLetters); }

// Serves const and non-const callers alike: the return type becomes Context* or const Context*
// with `config`. The front() inside decltype is never run, so an empty list is fine.
template <typename Config>
auto findContext(Config& config, std::string_view name)
    -> base::Result<decltype(&*config.KnownContexts.front())> {
  for (auto& entry : config.KnownContexts) {
    if (entry && entry->Name == name) return &*entry;
  }
  return base::Fail("could not find context " + quote(name));
}

template <typename Config>
auto findActiveContext(Config& config, std::string_view contextType)
    -> base::Result<decltype(&*config.KnownContexts.front())> {
  // Uses find, not [], so that asking about a type adds no empty entry and const configs work too.
  auto it = config.CurrentContext.find(std::string(contextType));
  if (it == config.CurrentContext.end() || it->second.empty()) {
    return base::Fail("no current context set for type " + quote(contextType));
  }
  auto context = findContext(config, it->second);
  if (!context) return base::Fail(context.error().Wrap("unable to get current context"));
  return *context;
}

}  // namespace

base::Result<Context*> ClientConfig::GetContext(std::string_view name) {
  return findContext(*this, name);
}

base::Result<const Context*> ClientConfig::GetContext(std::string_view name) const {
  return findContext(*this, name);
}

bool ClientConfig::HasContext(std::string_view name) const { return GetContext(name).has_value(); }

base::Result<Context*> ClientConfig::GetActiveContext(std::string_view contextType) {
  return findActiveContext(*this, contextType);
}

base::Result<const Context*> ClientConfig::GetActiveContext(std::string_view contextType) const {
  return findActiveContext(*this, contextType);
}

base::Result<std::map<ContextType, Context*>> ClientConfig::GetAllActiveContextsMap() {
  std::map<ContextType, Context*> active;
  for (auto type : kSupportedContextTypes) {
    // A type whose name matches no context is skipped just like one without an entry.
    if (auto context = GetActiveContext(type)) active.emplace(std::string(type), *context);
  }
  return active;
}

base::Result<std::vector<std::string>> ClientConfig::GetAllActiveContextsList() {
  std::vector<std::string> names;
  const auto active = GetAllActiveContextsMap();
  // Names come in the map's key order, and a context active for two types is listed twice.
  for (const auto& [type, context] : *active) names.push_back(context->Name);
  return names;
}

base::Error ClientConfig::SetActiveContext(std::string_view contextType, std::string_view name) {
  CurrentContext[std::string(contextType)] = std::string(name);
  auto context = GetContext(name);
  return context ? base::Error() : context.error();
}

std::optional<std::map<std::string, std::string>> ClientConfig::GetEnvConfigurations() const {
  if (!ClientOptions) return std::nullopt;
  return ClientOptions->Env;
}

}  // namespace runtime
