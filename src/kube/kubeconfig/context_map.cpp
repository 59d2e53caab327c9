/*
 * Holds contexts in two forms: full entries in map_, and compact records that store offsets into
 * the shared source bytes plus the index of a cluster and user pair. A record is turned into a map
 * entry when asked for, and is then marked dead so that the context counts once. live_ tracks the
 * records still in force. SetSource has to come before AppendRecord, and records must be appended
 * in ascending name order, which ComesLast lets a caller check.
 */
#include <algorithm>
#include <limits>

#include "kube/kubeconfig/model.hpp"

namespace kube {

void ContextMap::clear() {
  map_.clear();
  records_.clear();
  live_ = 0;
  pairs_.clear();
  source_.reset();
}

const ContextMap::Record* ContextMap::record(std::string_view name) const {
  if (live_ == 0) return nullptr;
  auto found =
      std::lower_bound(records_.begin(), records_.end(), name,
                       [this](const Record& r, std::string_view n) { return nameOf(r) < n; });
  // Dead records stay in the vector, so the order that the binary search relies on is kept without
  // erasing.
  if (found == records_.end() || found->dead || nameOf(*found) != name) return nullptr;
  return &*found;
}

std::optional<ContextMap::View> ContextMap::Lookup(std::string_view name) const {
  if (const Record* r = record(name)) return viewOf(*r);
  if (map_.empty()) return std::nullopt;
  auto entry = map_.find(std::string(name));
  if (entry == map_.end()) return std::nullopt;
  return viewOf(entry->second);
}

void ContextMap::materialize(std::string_view name) const {
  const Record* r = record(name);
  if (r == nullptr) return;
  // The entry is made before the record is marked, so a failed allocation leaves the record in
  // force.
  map_.emplace(std::string(name), viewOf(*r).ToContext());
  const_cast<Record*>(r)->dead = true;
  --live_;
}

void ContextMap::materializeAll() const {
  if (live_ == 0) return;
  // The records are in name order: each goes in just before the entry after the one before
  // it, without a search unless other entries lie between.
  auto hint = map_.end();
  for (const Record& r : records_) {
    if (!r.dead) hint = std::next(map_.emplace_hint(hint, nameOf(r), viewOf(r).ToContext()));
  }
  records_.clear();
  live_ = 0;
}

bool ContextMap::dropRecord(std::string_view name) {
  const Record* r = record(name);
  if (r == nullptr) return false;
  const_cast<Record*>(r)->dead = true;
  --live_;
  return true;
}

// Records hold just name, cluster, user and namespace, so extras can occur only in map_.
bool ContextMap::AnyExtras() const {
  return std::any_of(map_.begin(), map_.end(),
                     [](const value_type& entry) { return entry.second.HasExtras(); });
}

void ContextMap::SetSource(std::shared_ptr<const std::string> bytes) {
  // Offsets are 32 bits wide. Larger input leaves no source, and AppendRecord then refuses every
  // context.
  if (bytes && bytes->size() > std::numeric_limits<uint32_t>::max()) bytes.reset();
  source_ = std::move(bytes);
}

bool ContextMap::ComesLast(std::string_view name) const {
  if (!map_.empty() && !(map_.rbegin()->first < name)) return false;
  // A dead last record still counts, since a new one must sort after it; an equal name is refused
  // too.
  return records_.empty() || nameOf(records_.back()) < name;
}

// Returns false, with nothing changed, when the context does not fit a record.
bool ContextMap::AppendRecord(std::string_view name, std::string_view cluster,
                              std::string_view authInfo, std::string_view namespace_) {
  if (!source_) return false;
  const std::string_view bytes = *source_;
  const auto within = [&](std::string_view text) {
    return text.size() <= std::numeric_limits<uint16_t>::max() &&
           (text.empty() || (text.data() >= bytes.data() &&
                             text.data() + text.size() <= bytes.data() + bytes.size()));
  };
  if (!within(name) || !within(namespace_)) return false;
  // Cluster and user repeat from one context to the next: each distinct pair is kept once.
  std::size_t pair = pairs_.size();
  for (std::size_t i = pairs_.size(); i-- > 0;) {
    if (pairs_[i].first == cluster && pairs_[i].second == authInfo) {
      pair = i;
      break;
    }
    // Stops after the eight newest pairs: with ten stored, indexes 9 down to 2 are compared. A
    // pair last seen further back is stored again, which costs space but keeps each append cheap.
    if (pairs_.size() - i >= 8) break;
  }
  if (pair == pairs_.size()) {
    if (pair > std::numeric_limits<uint16_t>::max() || !within(cluster) || !within(authInfo)) {
      return false;
    }
    pairs_.emplace_back(cluster, authInfo);
  }
  const auto offset = [&](std::string_view text) {
    return text.empty() ? 0u : static_cast<uint32_t>(text.data() - bytes.data());
  };
  records_.push_back({offset(name), offset(namespace_), static_cast<uint16_t>(name.size()),
                      static_cast<uint16_t>(namespace_.size()), static_cast<uint16_t>(pair)});
  ++live_;
  return true;
}

}  // namespace kube
