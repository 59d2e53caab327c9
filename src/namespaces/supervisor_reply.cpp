// The reply decoder: simdjson's on-demand front end reads the members straight into records,
// without a document tree, and the reply is decoded in batches as it arrives (cut by
// kube::json::JsonBatchCutter), so a reply of many megabytes never needs to be held whole.
#include "namespaces/supervisor_reply.hpp"

#include <simdjson.h>

#include <optional>
#include <string_view>

#include "kube/rest/json_batch_cutter.hpp"
#include "kube/rest/json_decode.hpp"
#include "namespaces/supervisor_filter.hpp"

namespace namespaces {
namespace {

namespace od = simdjson::ondemand;
using kube::json::atEnd;
using kube::json::typeName;

using Records = std::vector<KrelsoSupervisorNamespace>;

constexpr std::string_view kWhat = "decode namespaces";

base::Error syntaxError(simdjson::error_code code) { return kube::json::syntaxError(kWhat, code); }

// Reads the member value `v` of record `index` into one of the record's fields.
class MemberReader {
 public:
  MemberReader(std::size_t index, std::string_view key) : index_(index), key_(key) {}

  // "decode namespaces: element N: member "K": cannot decode <got> as <want>".
  base::Error typeError(std::string_view got, std::string_view want) const {
    return kube::json::typeError(
        kWhat, "element " + std::to_string(index_) + ": member \"" + std::string(key_) + "\"", got,
        want);
  }

  // A string member (null leaves `out` as it is).
  base::Error String(od::value v, std::string& out) const {
    std::string_view text;
    bool isNull = false;
    if (auto error = View(v, text, isNull)) return error;
    if (!isNull) out.assign(text);
    return {};
  }

  // The text of a string (valid until the parser reads the next document), or null.
  base::Error View(od::value v, std::string_view& out, bool& isNull) const {
    od::json_type type;
    if (auto code = v.type().get(type)) return syntaxError(code);
    isNull = type == od::json_type::null;
    if (isNull) return checkedNull(v);
    if (type != od::json_type::string) return typeError(typeName(type), "string");
    if (auto code = v.get_string().get(out)) return syntaxError(code);
    return {};
  }

  base::Error Int64(od::value v, std::int64_t& out) const {
    od::json_type type;
    if (auto code = v.type().get(type)) return syntaxError(code);
    if (type == od::json_type::null) return checkedNull(v);
    if (type != od::json_type::number) return typeError(typeName(type), "int64");
    std::int64_t number = 0;
    if (v.get_int64().get(number)) {
      std::string_view raw = v.raw_json_token();
      while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\t' ||
                              raw.back() == '\r')) {
        raw.remove_suffix(1);
      }
      return typeError("number " + std::string(raw), "int64");
    }
    out = number;
    return {};
  }

  base::Error Strings(od::value v, std::vector<std::string>& out) const {
    od::json_type type;
    if (auto code = v.type().get(type)) return syntaxError(code);
    if (type == od::json_type::null) {
      out.clear();
      return checkedNull(v);
    }
    if (type != od::json_type::array) return typeError(typeName(type), "[]string");
    od::array items;
    if (auto code = v.get_array().get(items)) return syntaxError(code);
    // Gathered as views first so that the list is allocated once, at its size.
    thread_local std::vector<std::string_view> views;
    views.clear();
    for (auto item : items) {
      od::value element;
      if (auto code = item.get(element)) return syntaxError(code);
      bool isNull = false;
      if (auto error = View(element, views.emplace_back(), isNull)) return error;
    }
    out.assign(views.begin(), views.end());
    return {};
  }

 private:
  static base::Error checkedNull(od::value v) {
    bool isNull = false;
    if (auto code = v.is_null().get(isNull)) return syntaxError(code);
    return isNull ? base::Error() : syntaxError(simdjson::N_ATOM_ERROR);
  }

  std::size_t index_;
  std::string_view key_;
};

base::Error readRecord(od::object object, std::size_t index, KrelsoSupervisorNamespace& out) {
  for (auto field : object) {
    std::string_view key;
    if (auto code = field.unescaped_key().get(key)) return syntaxError(code);
    // The unescaped key stays in the parser's string buffer, which only grows, until the next
    // document: it outlives the value read below.
    od::value value;
    if (auto code = field.value().get(value)) return syntaxError(code);
    MemberReader reader(index, key);
    base::Error error;
    if (key == kNamespaceKey) {
      error = reader.String(value, out.Namespace);
    } else if (key == kMasterHostKey) {
      error = reader.String(value, out.MasterHost);
    } else if (key == kPortKey) {
      error = reader.Int64(value, out.ControlPlaneAPIServerPort);
    } else if (key == kDNSNamesKey) {
      error = reader.Strings(value, out.ControlPlaneDNSNames);
    } else if (auto code = kube::json::validate(value)) {
      error = syntaxError(code);
    }
    if (error) return error;
  }
  return {};
}

// Decodes each element of `array` into `record` (reused, so that its strings keep their room),
// appends it to `all` (when not null) and hands it to `take`, unless the host filter for `keep`
// (when not null) drops it; `index` numbers the elements for errors and counts on across calls.
template <typename Take>
base::Error readArray(od::array array, std::size_t& index, KrelsoSupervisorNamespace& record,
                      const std::string* keep, Records* all, Take&& take) {
  for (auto element : array) {
    od::value value;
    if (auto code = element.get(value)) return syntaxError(code);
    od::json_type type;
    if (auto code = value.type().get(type)) return syntaxError(code);
    record.Namespace.clear();
    record.MasterHost.clear();
    record.ControlPlaneAPIServerPort = 0;
    record.ControlPlaneDNSNames.clear();
    if (type == od::json_type::object) {
      od::object object;
      if (auto code = value.get_object().get(object)) return syntaxError(code);
      if (auto error = readRecord(object, index, record)) return error;
    } else if (type == od::json_type::null) {
      if (auto code = kube::json::validate(value)) return syntaxError(code);
    } else {
      return kube::json::typeError(kWhat, "element " + std::to_string(index), typeName(type),
                                   "a namespace");
    }
    if (all) all->push_back(record);
    if (!keep || ControlPlaneMatches(record, *keep)) take(record);
    ++index;
  }
  return {};
}

}  // namespace

struct NamespaceStreamDecoder::State {
  std::size_t index = 0;            // elements decoded so far
  std::uint64_t expected = 0;       // bytes the reply announced, 0 when unknown
  std::uint64_t decoded = 0;        // bytes of the elements decoded so far
  std::optional<std::string> keep;  // the host filter's target, when filtering here
  Records* all = nullptr;           // where every decoded record goes too, when set
  od::parser parser;
  KrelsoSupervisorNamespace scratch;  // the element being decoded
  NamespaceList records;
  kube::json::JsonBatchCutter cutter{std::string(kWhat),
                                     [this](std::string_view text, std::size_t capacity) {
                                       return batch(simdjson::padded_string_view(text, capacity));
                                     },
                                     [this](std::string_view text, std::size_t capacity) {
                                       return whole(simdjson::padded_string_view(text, capacity));
                                     }};

  // One batch of elements: "[" elements "]".
  base::Error batch(simdjson::padded_string_view text) {
    od::document doc;
    if (auto code = parser.iterate(text).get(doc)) return syntaxError(code);
    od::array array;
    if (auto code = doc.get_array().get(array)) return syntaxError(code);
    if (auto e = readArray(array, index, scratch, keep ? &*keep : nullptr, all,
                           [this](const KrelsoSupervisorNamespace& r) { records.Add(r); })) {
      return e;
    }
    if (!atEnd(doc)) return syntaxError(simdjson::TAPE_ERROR);
    decoded += text.size() - 1;
    reserveForRest();
    return {};
  }

  // A reply that is no array: `null` (no namespaces), or an error.
  base::Error whole(simdjson::padded_string_view text) {
    od::document doc;
    if (auto code = parser.iterate(text).get(doc)) return syntaxError(code);
    od::json_type type;
    if (auto code = doc.type().get(type)) return syntaxError(code);
    if (type != od::json_type::null) {
      return base::Error(std::string(kWhat) + ": cannot decode " + std::string(typeName(type)) +
                         " as a list of namespaces");
    }
    bool isNull = false;
    if (auto code = doc.is_null().get(isNull)) return syntaxError(code);
    // simdjson reads a root `null` only when nothing follows it: trailing data fails here.
    if (!isNull) return syntaxError(simdjson::INCORRECT_TYPE);
    return {};
  }

  // Once a first batch shows what an element costs (and what share the filter keeps), room for
  // all the records the announced size holds at that rate (with a margin): one allocation instead
  // of a doubling series that copies every record again and touches twice the memory. Address space
  // that is reserved but never filled costs nothing; a reservation that cannot be had is skipped.
  void reserveForRest() {
    if (expected == 0 || decoded == 0 || records.empty() ||
        records.capacity() > records.size() * 2) {
      return;
    }
    // Elements are counted by `index`; of those, the host filter may have kept only some.
    const double perElement = static_cast<double>(decoded) / static_cast<double>(index);
    const double keptShare = static_cast<double>(records.size()) / static_cast<double>(index);
    const double estimate = static_cast<double>(expected) / perElement * keptShare * 1.05 + 64;
    constexpr double kMaxRecords = 1 << 24;
    if (estimate <= static_cast<double>(records.capacity()) || estimate > kMaxRecords) return;
    try {
      records.Reserve(static_cast<std::size_t>(estimate));
    } catch (const std::exception&) {
      // Growing one by one still works.
    }
    expected = 0;  // once
  }
};

NamespaceStreamDecoder::NamespaceStreamDecoder() : state_(std::make_unique<State>()) {}
NamespaceStreamDecoder::~NamespaceStreamDecoder() = default;

void NamespaceStreamDecoder::ExpectBytes(std::uint64_t bytes) { state_->expected = bytes; }

void NamespaceStreamDecoder::KeepOnly(std::string target) { state_->keep = std::move(target); }

void NamespaceStreamDecoder::KeepEveryRecordIn(Records& all) { state_->all = &all; }

base::Error NamespaceStreamDecoder::Feed(std::string_view chunk) {
  return state_->cutter.Feed(chunk);
}

base::Result<NamespaceList> NamespaceStreamDecoder::FinishList() {
  if (auto e = state_->cutter.Finish()) return base::Fail(e);
  return std::move(state_->records);
}

base::Result<Records> NamespaceStreamDecoder::Finish() {
  auto list = FinishList();
  if (!list) return base::Fail(list.error());
  return list->Records();
}

base::Result<Records> ParseNamespaces(std::string& body) {
  // Fed in slices, as from the network, so that the body is decoded in batches too.
  constexpr std::size_t kSlice = 64 * 1024;
  NamespaceStreamDecoder decoder;
  decoder.ExpectBytes(body.size());
  for (std::size_t at = 0; at < body.size(); at += kSlice) {
    if (auto error = decoder.Feed(std::string_view(body).substr(at, kSlice))) {
      return base::Fail(error);
    }
  }
  return decoder.Finish();
}

}  // namespace namespaces
