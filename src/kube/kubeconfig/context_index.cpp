/*
 * Keeps contexts as small slots sorted by name, whose text lives in an arena or in the caller's
 * own buffer. A slot points at its name, finds its namespace by an offset from there, and refers
 * to a shape that holds cluster, user and extras. Lookups run a binary search over the slots and
 * build entries on demand as views. Set changes one slot, SetAll and Add sort their input and pass
 * it through merge in one sweep, and Append and AppendViewing push at the end, so their callers
 * must supply names in ascending order.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "kube/kubeconfig/model.hpp"

namespace kube {

std::string_view TextArena::Keep(std::string_view text) { return Keep(text, {}); }

// Lays the two texts end to end and returns one view of both. Each chunk is its own heap block, so
// adding chunks does not move text already handed out. No terminator is written.
std::string_view TextArena::Keep(std::string_view first, std::string_view second) {
  const std::size_t size = first.size() + second.size();
  if (size == 0) return {};
  constexpr std::size_t kChunk = 64 * 1024;
  char* at = nullptr;
  if (size > kChunk) {
    // A text longer than a chunk gets one of its own; the current chunk stays in use.
    at = chunks_.emplace_back(std::make_unique_for_overwrite<char[]>(size)).get();
  } else {
    // The tail of the old chunk is given up: with 100 bytes left, a text of 150 opens a new chunk
    // and leaves 65,386 bytes in it.
    if (size > left_) {
      next_ = chunks_.emplace_back(std::make_unique_for_overwrite<char[]>(kChunk)).get();
      left_ = kChunk;
    }
    at = next_;
    next_ += size;
    left_ -= size;
  }
  // memcpy must not get a null pointer even for zero bytes, and an empty view may hold one.
  if (!first.empty()) std::memcpy(at, first.data(), first.size());
  if (!second.empty()) std::memcpy(at + first.size(), second.data(), second.size());
  return {at, size};
}

ContextIndex::const_iterator ContextIndex::From(std::string_view name) const {
  const auto at =
      std::lower_bound(slots_.begin(), slots_.end(), name,
                       [](const Slot& slot, std::string_view n) { return nameOf(slot) < n; });
  return {this, slots_.data() + (at - slots_.begin())};
}

std::optional<ContextEntry> ContextIndex::Find(std::string_view name) const {
  const auto found = From(name);
  if (found == end() || found->name != name) return std::nullopt;
  return *found;
}

const ContextExtras& ContextIndex::Extras(const ContextEntry& entry) const {
  static const ContextExtras kNone;
  // The number is one-based so that 0 can mean no extras: 1 refers to extras_[0].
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

ContextEntry ContextIndex::entry(const Slot& slot) const {
  const Shape& shape = shapes_[slot.shape];
  return {nameOf(slot), shape.cluster, shape.authInfo,
          std::string_view(slot.name + slot.namespaceAt, slot.namespaceSize), shape.extras};
}

std::uint32_t ContextIndex::shapeOf(std::string_view cluster, std::string_view authInfo,
                                    std::uint32_t extras) {
  // Only plain shapes are looked up for sharing; a context with extras gets a new shape.
  if (extras == 0) {
    if (auto found = plainShapes_.find({cluster, authInfo}); found != plainShapes_.end()) {
      return found->second;
    }
  }
  TextArena& arena = *arena_;
  const Shape& shape = shapes_.emplace_back(arena.Keep(cluster), arena.Keep(authInfo), extras);
  const auto index = static_cast<std::uint32_t>(shapes_.size() - 1);
  // The key is made from the arena's copies, because the caller's text may be gone by the next
  // lookup.
  if (extras == 0) plainShapes_.emplace(std::pair{shape.cluster, shape.authInfo}, index);
  return index;
}

ContextIndex::Slot ContextIndex::slot(const ContextEntry& entry) {
  // Kubeconfig files are smaller than 2 GiB (the loader refuses larger ones): a name, and the
  // distance from it to a namespace of the same file, fit the slot's 32 bits.
  const std::string_view name = entry.name, ns = entry.namespace_;
  std::ptrdiff_t at = 0;
  const char* start = name.data();
  if (!ns.empty()) {
    // Negative when the namespace stands before the name: with the namespace at byte 200 and the
    // name at byte 240 of one buffer, the offset is -40.
    at = ns.data() - name.data();
    if (at < std::numeric_limits<std::int32_t>::min() ||
        at > std::numeric_limits<std::int32_t>::max()) {
      // Texts from different places: the two are kept together.
      start = arena_->Keep(name, ns).data();
      at = static_cast<std::ptrdiff_t>(name.size());
    }
  }
  return {start, static_cast<std::uint32_t>(name.size()), static_cast<std::int32_t>(at),
          static_cast<std::uint32_t>(ns.size()),
          shapeOf(entry.cluster, entry.authInfo, entry.extras)};
}

ContextIndex::Slot ContextIndex::make(std::string_view name, const Context& context) {
  std::uint32_t extras = 0;
  if (context.HasExtras()) {
    extras_.push_back({context.extensions, context.unknown, context.entryUnknown});
    extras = static_cast<std::uint32_t>(extras_.size());
  }
  // Name "dev" and namespace "web" are kept as "devweb": name size 3, namespace offset 3,
  // namespace size 3.
  const std::string_view both = arena_->Keep(name, context.namespace_);
  return {both.data(), static_cast<std::uint32_t>(name.size()),
          static_cast<std::int32_t>(name.size()),
          static_cast<std::uint32_t>(context.namespace_.size()),
          shapeOf(context.cluster, context.authInfo, extras)};
}

void ContextIndex::Set(std::string_view name, const Context& context) {
  const Slot added = make(name, context);
  const auto at = slots_.begin() + (From(name).at_ - slots_.data());
  if (at != slots_.end() && nameOf(*at) == name) {
    // The replaced entry leaves the count here and the new one joins it below, so replacing extras
    // with extras changes nothing.
    withExtras_ -= shapes_[at->shape].extras != 0;
    *at = added;
  } else {
    // Shifts every later slot, so many contexts are better added through SetAll or Add.
    slots_.insert(at, added);
  }
  withExtras_ += context.HasExtras();
}

void ContextIndex::Append(std::string_view name, const Context& context) {
  slots_.push_back(make(name, context));
  withExtras_ += context.HasExtras();
}

// Copies the name and namespace only when they lie too far apart for the offset; otherwise the
// slot views the entry's text, which must outlive it.
void ContextIndex::AppendViewing(const ContextEntry& entry) { slots_.push_back(slot(entry)); }

void ContextIndex::SetAll(std::vector<std::pair<std::string, Context>> contexts) {
  // Of two with one name, the later wins: a stable sort keeps them in order, the last is kept.
  std::stable_sort(contexts.begin(), contexts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Slot> added;
  added.reserve(contexts.size());
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    // Input a=1, b=2, a=3 sorts to a=1, a=3, b=2; the first is skipped and a=3, b=2 remain.
    if (i + 1 < contexts.size() && contexts[i + 1].first == contexts[i].first) continue;
    added.push_back(make(contexts[i].first, contexts[i].second));
  }
  merge(added, {});
}

void ContextIndex::Add(const ContextBatch& batch) {
  std::vector<std::string_view> storage;
  // The span may view `storage`, which therefore has to live until the loop below is done.
  const std::span<const std::string_view> namespaces = batch.SortedNamespaces(storage);
  std::vector<Slot> added;
  added.reserve(namespaces.size());
  const std::uint32_t shape = shapeOf(batch.cluster, batch.authInfo, 0);
  // The namespace is the end of the name.
  const auto prefix = static_cast<std::int32_t>(batch.prefix.size());
  // All names share the prefix, so namespaces in ascending order give names in ascending order, as
  // merge needs.
  for (std::string_view ns : namespaces) {
    const std::string_view name = arena_->Keep(batch.prefix, ns);
    added.push_back({name.data(), static_cast<std::uint32_t>(name.size()), prefix,
                     static_cast<std::uint32_t>(ns.size()), shape});
  }
  merge(added, batch.removed);
}

// Walks three name-sorted lists side by side. With slots a, b, d, added b, c and removed d, the
// result is a, the new b, c. An added name stays even if it is also in `removed`.
void ContextIndex::merge(const std::vector<Slot>& added,
                         std::span<const std::string_view> removed) {
  std::vector<Slot> merged;
  merged.reserve(slots_.size() + added.size());
  auto next = added.begin();
  auto gone = removed.begin();
  for (const Slot& slot : slots_) {
    const std::string_view name = nameOf(slot);
    while (next != added.end() && nameOf(*next) < name) merged.push_back(*next++);
    // `next` is not advanced here: the added slot goes in on a later turn or with the rest after
    // the loop.
    if (next != added.end() && nameOf(*next) == name) continue;  // replaced by the added one
    while (gone != removed.end() && *gone < name) ++gone;
    if (gone != removed.end() && *gone == name) continue;
    merged.push_back(slot);
  }
  merged.insert(merged.end(), next, added.end());
  slots_ = std::move(merged);
  withExtras_ = static_cast<std::size_t>(std::count_if(
      slots_.begin(), slots_.end(), [this](const Slot& s) { return shapes_[s.shape].extras; }));
}

}  // namespace kube
