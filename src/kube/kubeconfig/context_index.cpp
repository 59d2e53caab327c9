#include <algorithm>
#include <cstring>

#include "kube/kubeconfig/model.hpp"

namespace kube {
namespace {

bool byName(const ContextEntry& entry, std::string_view name) { return entry.name < name; }

}  // namespace

std::string_view TextArena::Keep(std::string_view text) {
  if (text.empty()) return {};
  constexpr std::size_t kChunk = 64 * 1024;
  char* at = nullptr;
  if (text.size() > kChunk) {
    // A text longer than a chunk gets one of its own; the current chunk stays in use.
    at = chunks_.emplace_back(std::make_unique_for_overwrite<char[]>(text.size())).get();
  } else {
    if (text.size() > left_) {
      next_ = chunks_.emplace_back(std::make_unique_for_overwrite<char[]>(kChunk)).get();
      left_ = kChunk;
    }
    at = next_;
    next_ += text.size();
    left_ -= text.size();
  }
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

ContextIndex::const_iterator ContextIndex::From(std::string_view name) const {
  return std::lower_bound(entries_.begin(), entries_.end(), name, byName);
}

const ContextEntry* ContextIndex::Find(std::string_view name) const {
  const auto found = From(name);
  return found != entries_.end() && found->name == name ? &*found : nullptr;
}

const ContextExtras& ContextIndex::Extras(const ContextEntry& entry) const {
  static const ContextExtras kNone;
  return entry.extras == 0 ? kNone : extras_[entry.extras - 1];
}

Context ContextIndex::ToContext(const ContextEntry& entry) const {
  const ContextExtras& extras = Extras(entry);
  return {.cluster = std::string(entry.cluster),
          .authInfo = std::string(entry.authInfo),
          .namespace_ = std::string(entry.namespace_),
          .extensions = extras.extensions,
          .unknown = extras.unknown,
          .entryUnknown = extras.entryUnknown};
}

ContextEntry ContextIndex::make(std::string_view name, const Context& context) {
  TextArena& arena = *arena_;
  ContextEntry entry{arena.Keep(name), arena.Keep(context.cluster), arena.Keep(context.authInfo),
                     arena.Keep(context.namespace_)};
  if (context.HasExtras()) {
    extras_.push_back({context.extensions, context.unknown, context.entryUnknown});
    entry.extras = static_cast<std::uint32_t>(extras_.size());
  }
  return entry;
}

void ContextIndex::Set(std::string_view name, const Context& context) {
  const ContextEntry entry = make(name, context);
  const auto at = entries_.begin() + (From(name) - entries_.begin());
  if (at != entries_.end() && at->name == name) {
    withExtras_ -= at->HasExtras();
    *at = entry;
  } else {
    entries_.insert(at, entry);
  }
  withExtras_ += entry.HasExtras();
}

bool ContextIndex::Erase(std::string_view name) {
  const auto at = entries_.begin() + (From(name) - entries_.begin());
  if (at == entries_.end() || at->name != name) return false;
  withExtras_ -= at->HasExtras();
  entries_.erase(at);
  return true;
}

void ContextIndex::Append(std::string_view name, const Context& context) {
  entries_.push_back(make(name, context));
  withExtras_ += entries_.back().HasExtras();
}

void ContextIndex::SetAll(std::vector<std::pair<std::string, Context>> contexts) {
  // Of two with one name, the later wins: a stable sort keeps them in order, the last is kept.
  std::stable_sort(contexts.begin(), contexts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ContextEntry> added;
  added.reserve(contexts.size());
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    if (i + 1 < contexts.size() && contexts[i + 1].first == contexts[i].first) continue;
    added.push_back(make(contexts[i].first, contexts[i].second));
  }
  merge(added, {});
}

void ContextIndex::Add(const ContextBatch& batch) {
  std::vector<std::string_view> storage;
  const std::span<const std::string_view> namespaces = batch.SortedNamespaces(storage);
  std::vector<ContextEntry> added;
  added.reserve(namespaces.size());
  TextArena& arena = *arena_;
  const std::string_view cluster = arena.Keep(batch.cluster);
  const std::string_view authInfo = arena.Keep(batch.authInfo);
  std::string name;
  for (std::string_view ns : namespaces) {
    const std::string_view kept = arena.Keep(name.assign(batch.prefix).append(ns));
    // The namespace is the end of the name.
    added.push_back({kept, cluster, authInfo, kept.substr(batch.prefix.size())});
  }
  merge(added, batch.removed);
}

void ContextIndex::merge(const std::vector<ContextEntry>& added,
                         std::span<const std::string_view> removed) {
  std::vector<ContextEntry> merged;
  merged.reserve(entries_.size() + added.size());
  auto next = added.begin();
  auto gone = removed.begin();
  for (const ContextEntry& entry : entries_) {
    while (next != added.end() && next->name < entry.name) merged.push_back(*next++);
    if (next != added.end() && next->name == entry.name) continue;  // replaced by the added one
    while (gone != removed.end() && *gone < entry.name) ++gone;
    if (gone != removed.end() && *gone == entry.name) continue;
    merged.push_back(entry);
  }
  merged.insert(merged.end(), next, added.end());
  entries_ = std::move(merged);
  withExtras_ = static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [](const ContextEntry& e) { return e.HasExtras(); }));
}

}  // namespace kube
