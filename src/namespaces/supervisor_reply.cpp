// The reply decoder: simdjson's on-demand front end reads the members straight into records,
// without a document tree, and the reply is decoded in batches as it arrives, so a reply of
// many megabytes never needs to be held whole.
#include "namespaces/supervisor_reply.hpp"

#include <simdjson.h>

#include <array>
#include <string_view>

#include "namespaces/json_decode.hpp"

namespace namespaces {
namespace {

namespace od = simdjson::ondemand;
using json::atEnd;
using json::typeName;

using Records = std::vector<KrelsoSupervisorNamespace>;

base::Error syntaxError(simdjson::error_code code) {
  return base::Error(std::string("decode namespaces: ") + simdjson::error_message(code));
}

// "decode namespaces: element N: member "K": cannot decode <got> as <want>".
base::Error typeError(std::size_t index, std::string_view key, std::string_view got,
                      std::string_view want) {
  return base::Error("decode namespaces: element " + std::to_string(index) + ": member \"" +
                     std::string(key) + "\": cannot decode " + std::string(got) + " as " +
                     std::string(want));
}

// Reads the member value `v` of record `index` into one of the record's fields.
class MemberReader {
 public:
  MemberReader(std::size_t index, std::string_view key) : index_(index), key_(key) {}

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
    if (type != od::json_type::string) return typeError(index_, key_, typeName(type), "string");
    if (auto code = v.get_string().get(out)) return syntaxError(code);
    return {};
  }

  base::Error Int64(od::value v, std::int64_t& out) const {
    od::json_type type;
    if (auto code = v.type().get(type)) return syntaxError(code);
    if (type == od::json_type::null) return checkedNull(v);
    if (type != od::json_type::number) return typeError(index_, key_, typeName(type), "int64");
    std::int64_t number = 0;
    if (v.get_int64().get(number)) {
      std::string_view raw = v.raw_json_token();
      while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\t' ||
                              raw.back() == '\r')) {
        raw.remove_suffix(1);
      }
      return typeError(index_, key_, "number " + std::string(raw), "int64");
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
    if (type != od::json_type::array) return typeError(index_, key_, typeName(type), "[]string");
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
    } else if (auto code = json::validate(value)) {
      error = syntaxError(code);
    }
    if (error) return error;
  }
  return {};
}

// Appends the records of `array` to `records`; `index` numbers the elements for errors and
// counts on across calls.
base::Error readArray(od::array array, std::size_t& index, Records& records) {
  for (auto element : array) {
    od::value value;
    if (auto code = element.get(value)) return syntaxError(code);
    od::json_type type;
    if (auto code = value.type().get(type)) return syntaxError(code);
    KrelsoSupervisorNamespace& record = records.emplace_back();
    if (type == od::json_type::object) {
      od::object object;
      if (auto code = value.get_object().get(object)) return syntaxError(code);
      if (auto error = readRecord(object, index, record)) return error;
    } else if (type == od::json_type::null) {
      if (auto code = json::validate(value)) return syntaxError(code);
    } else {
      records.pop_back();
      return base::Error("decode namespaces: element " + std::to_string(index) +
                         ": cannot decode " + std::string(typeName(type)) + " as a namespace");
    }
    ++index;
  }
  return {};
}

// A whole document held in memory: `null`, an array, or anything else (an error).
base::Error readDocument(od::parser& parser, simdjson::padded_string_view text, Records& records) {
  od::document doc;
  if (auto code = parser.iterate(text).get(doc)) return syntaxError(code);
  od::json_type type;
  if (auto code = doc.type().get(type)) return syntaxError(code);
  if (type == od::json_type::null) {
    bool isNull = false;
    if (auto code = doc.is_null().get(isNull)) return syntaxError(code);
    if (!isNull) return syntaxError(simdjson::INCORRECT_TYPE);
  } else if (type == od::json_type::array) {
    od::array array;
    if (auto code = doc.get_array().get(array)) return syntaxError(code);
    std::size_t index = 0;
    if (auto error = readArray(array, index, records)) return error;
  } else {
    return base::Error("decode namespaces: cannot decode " + std::string(typeName(type)) +
                       " as a list of namespaces");
  }
  if (!atEnd(doc)) return base::Error("decode namespaces: unexpected data after the JSON value");
  return {};
}

}  // namespace

// The reply is cut into batches of whole top-level elements; each batch is decoded by simdjson
// as an array of its own ("[" + elements + "]"), so the decoder checks every byte as it would
// for the whole reply while only one batch is held. The cutting needs no more than a scan for
// strings, nesting and the commas between top-level elements.
namespace {

// Byte classes of the batch cutter.
constexpr auto kStringStop = [] {
  std::array<bool, 256> table{};
  table['"'] = table['\\'] = true;
  return table;
}();
constexpr auto kStructural = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\"[]{},")) table[c] = true;
  return table;
}();

}  // namespace

struct NamespaceStreamDecoder::State {
  static constexpr std::size_t kBatchBytes = 256 * 1024;

  enum class Stage { Start, Array, After, Whole, Failed };
  Stage stage = Stage::Start;
  // Start/Whole: the bytes so far. Array: "[" followed by the elements not yet decoded.
  std::string pending;
  std::size_t scanned = 0;   // bytes of `pending` already scanned
  std::size_t lastCut = 0;   // offset in `pending` of the last top-level comma, 0 if none
  bool cutBefore = false;    // a comma was met since the array opened
  int depth = 0;             // nesting inside the top-level array
  bool inString = false;
  bool escaped = false;
  std::size_t index = 0;     // elements decoded so far
  std::uint64_t expected = 0;  // bytes the reply announced, 0 when unknown
  std::uint64_t decoded = 0;   // bytes of the elements decoded so far
  base::Error error;
  od::parser parser;
  Records records;

  base::Error fail(base::Error e) {
    stage = Stage::Failed;
    error = e;
    return e;
  }

  // Decodes pending[1, end) as an array and keeps pending[end + 1, ...) after the "[".
  base::Error decodeUpTo(std::size_t end) {
    if (pending.capacity() < end + 1 + simdjson::SIMDJSON_PADDING) {
      pending.reserve(end + 1 + simdjson::SIMDJSON_PADDING);
    }
    // simdjson reads the byte just past the text as its end marker: it must be the NUL a padded
    // string has there, not the next element's first byte, or malformed text can decode
    // differently depending on what follows the batch.
    const char saved = pending[end];
    const char next = pending[end + 1];  // the string's own NUL when `end` is its last byte
    pending[end] = ']';
    pending[end + 1] = '\0';
    base::Error e = decodeArray(simdjson::padded_string_view(pending.data(), end + 1,
                                                             pending.capacity()));
    pending[end] = saved;
    pending[end + 1] = next;
    if (e) return fail(e);
    decoded += end;
    reserveForRest();
    pending.erase(1, end);
    scanned -= end;
    lastCut = 0;
    return {};
  }

  // Once a first batch shows what an element costs, room for all the records the announced
  // size holds at that rate (with a margin): one allocation instead of a doubling series that
  // copies every record again and touches twice the memory. Address space that is reserved
  // but never filled costs nothing; a reservation that cannot be had is skipped.
  void reserveForRest() {
    if (expected == 0 || decoded == 0 || records.empty() || records.capacity() > records.size() * 2) {
      return;
    }
    const double perElement = static_cast<double>(decoded) / static_cast<double>(records.size());
    const double estimate = static_cast<double>(expected) / perElement * 1.05 + 64;
    constexpr double kMaxRecords = 1 << 24;
    if (estimate <= static_cast<double>(records.capacity()) || estimate > kMaxRecords) return;
    try {
      records.reserve(static_cast<std::size_t>(estimate));
    } catch (const std::exception&) {
      // Growing one by one still works.
    }
    expected = 0;  // once
  }

  base::Error decodeArray(simdjson::padded_string_view text) {
    od::document doc;
    if (auto code = parser.iterate(text).get(doc)) return syntaxError(code);
    od::array array;
    if (auto code = doc.get_array().get(array)) return syntaxError(code);
    if (auto e = readArray(array, index, records)) return e;
    if (!atEnd(doc)) return syntaxError(simdjson::TAPE_ERROR);
    return {};
  }

  // Scans the new bytes of an open array, cutting a batch at the last top-level comma once
  // enough has gathered.
  base::Error scan() {
    const char* p = pending.data();
    const std::size_t size = pending.size();
    std::size_t i = scanned;
    for (; i < size; ++i) {
      if (inString) {
        if (escaped) {
          escaped = false;
          continue;
        }
        // Skip to the next quote or backslash.
        while (i < size && !kStringStop[static_cast<unsigned char>(p[i])]) ++i;
        if (i == size) break;
        if (p[i] == '\\') {
          escaped = true;
        } else {
          inString = false;
        }
        continue;
      }
      // Skip to the next character that opens, closes or separates something.
      while (i < size && !kStructural[static_cast<unsigned char>(p[i])]) ++i;
      if (i == size) break;
      const char c = p[i];
      switch (c) {
        case '"':
          inString = true;
          break;
        case '[':
        case '{':
          ++depth;
          break;
        case '}':
          if (depth == 0) return fail(syntaxError(simdjson::TAPE_ERROR));
          --depth;
          break;
        case ']':
          if (depth > 0) {
            --depth;
            break;
          }
          return close(i);
        case ',':
          if (depth == 0) {
            lastCut = i;
            cutBefore = true;
          }
          break;
        default:
          break;
      }
    }
    scanned = i;
    if (lastCut > 0 && lastCut >= kBatchBytes) return decodeUpTo(lastCut);
    return {};
  }

  // The top-level "]" at `end`: decode what is left and check that only white space follows.
  base::Error close(std::size_t end) {
    const std::string_view rest(pending.data() + 1, end - 1);
    const bool blank = rest.find_first_not_of(" \t\r\n") == std::string_view::npos;
    // "[a, ]": a comma with nothing after it.
    if (blank && cutBefore && lastCut == 0) return fail(syntaxError(simdjson::TAPE_ERROR));
    if (!blank || lastCut > 0) {
      if (auto e = decodeUpTo(end)) return e;
      end = 0;  // the "]" is gone: what followed it now starts after the "["
    }
    stage = Stage::After;
    return trailing(std::string_view(pending).substr(end + 1));
  }

  base::Error trailing(std::string_view bytes) {
    if (bytes.find_first_not_of(" \t\r\n") != std::string_view::npos) {
      return fail(base::Error("decode namespaces: unexpected data after the JSON value"));
    }
    pending.clear();
    return {};
  }
};

NamespaceStreamDecoder::NamespaceStreamDecoder() : state_(std::make_unique<State>()) {}
NamespaceStreamDecoder::~NamespaceStreamDecoder() = default;

void NamespaceStreamDecoder::ExpectBytes(std::uint64_t bytes) { state_->expected = bytes; }

base::Error NamespaceStreamDecoder::Feed(std::string_view chunk) {
  State& s = *state_;
  switch (s.stage) {
    case State::Stage::Failed:
      return s.error;
    case State::Stage::After:
      return s.trailing(chunk);
    case State::Stage::Whole:
      s.pending.append(chunk);
      return {};
    case State::Stage::Start: {
      s.pending.append(chunk);
      const std::size_t first = s.pending.find_first_not_of(" \t\r\n");
      if (first == std::string::npos) return {};
      if (s.pending[first] != '[') {
        // `null` or something that is no list: decoded (or refused) whole at the end.
        s.stage = State::Stage::Whole;
        return {};
      }
      s.pending.erase(0, first);
      s.scanned = 1;
      s.stage = State::Stage::Array;
      return s.scan();
    }
    case State::Stage::Array:
      s.pending.append(chunk);
      return s.scan();
  }
  return {};
}

base::Result<Records> NamespaceStreamDecoder::Finish() {
  State& s = *state_;
  switch (s.stage) {
    case State::Stage::Failed:
      return base::Fail(s.error);
    case State::Stage::After:
      break;
    case State::Stage::Array: {
      // The array was cut short: simdjson names what is wrong with the rest.
      s.pending.reserve(s.pending.size() + simdjson::SIMDJSON_PADDING);
      base::Error e = s.decodeArray(simdjson::padded_string_view(s.pending));
      return base::Fail(e ? e : syntaxError(simdjson::TAPE_ERROR));
    }
    case State::Stage::Start:
    case State::Stage::Whole: {
      // A small whole document: `null`, or something that is no list.
      s.pending.reserve(s.pending.size() + simdjson::SIMDJSON_PADDING);
      Records records;
      if (auto e = readDocument(s.parser, simdjson::padded_string_view(s.pending), records)) {
        return base::Fail(e);
      }
      s.records = std::move(records);
      break;
    }
  }
  s.stage = State::Stage::Failed;
  s.error = base::Error("decode namespaces: the reply was already decoded");
  return std::move(s.records);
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
