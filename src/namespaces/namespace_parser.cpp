// The reply decoder: simdjson's on-demand front end reads the members straight into records,
// without a document tree, so a reply of many megabytes costs little more than its own bytes.
#include "namespaces/namespace_parser.hpp"

#include <simdjson.h>

#include <string_view>

#include "namespaces/json_decode.hpp"

namespace namespaces {
namespace {

namespace od = simdjson::ondemand;
using json::atEnd;
using json::typeName;

using Records = std::vector<KrelsoSupervisorNamespace>;

// Used when simdjson itself reports a code, for malformed text or a failed read. Valid JSON of the
// wrong type goes through typeError instead, which can name the element and member.
base::Error syntaxError(simdjson::error_code code) {
  return base::Error(std::string("decode namespaces: ") + simdjson::error_message(code));
}

// "decode namespaces: element N: member "K": cannot decode <got> as <want>".
base::Error typeError(std::size_t index, std::string_view key, std::string_view got,
                      std::string_view want) {
  // The index counts from zero, so the third element of the list is reported as element 2.
  return base::Error("decode namespaces: element " + std::to_string(index) + ": member \"" +
                     std::string(key) + "\": cannot decode " + std::string(got) + " as " +
                     std::string(want));
}

// Reads the member value `v` of record `index` into one of the record's fields.
class MemberReader {
 public:
  // The key is kept as a view, so the string behind it must outlive the reader. readRecord keeps
  // both in the same loop pass.
  MemberReader(std::size_t index, std::string_view key) : index_(index), key_(key) {}

  base::Error String(od::value v, std::string& out) const {
    od::json_type type;
    if (auto code = v.type().get(type)) return syntaxError(code);
    // A null leaves `out` as it was. In a fresh record that is the field's default; after an
    // earlier member with the same key it is that member's value.
    if (type == od::json_type::null) return checkedNull(v);
    if (type != od::json_type::string) return typeError(index_, key_, typeName(type), "string");
    std::string_view text;
    if (auto code = v.get_string().get(text)) return syntaxError(code);
    // The view points into the parser's buffer, so the text is copied into the record, which
    // outlives the parser.
    out.assign(text);
    return {};
  }

  base::Error Int64(od::value v, std::int64_t& out) const {
    od::json_type type;
    if (auto code = v.type().get(type)) return syntaxError(code);
    if (type == od::json_type::null) return checkedNull(v);
    if (type != od::json_type::number) return typeError(index_, key_, typeName(type), "int64");
    std::int64_t number = 0;
    // Fails for a number that is no 64-bit integer, such as 6443.5 or 9223372036854775808. Reading
    // into a local keeps `out` untouched in that case.
    if (v.get_int64().get(number)) {
      std::string_view raw = v.raw_json_token();
      // The raw token can include the white space up to the next token. Trimming it makes `6443.5
      // ` appear in the message as "number 6443.5".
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
    // Here a null empties the list, whereas String and Int64 keep the old value.
    if (type == od::json_type::null) {
      out.clear();
      return checkedNull(v);
    }
    if (type != od::json_type::array) return typeError(index_, key_, typeName(type), "[]string");
    od::array items;
    if (auto code = v.get_array().get(items)) return syntaxError(code);
    // A repeated key replaces the list and does not extend it: ["a"] followed by ["b","c"] leaves
    // "b" and "c".
    out.clear();
    for (auto item : items) {
      od::value element;
      if (auto code = item.get(element)) return syntaxError(code);
      std::string text;
      // Elements follow String's rules, so ["a", null] gives "a" and an empty string, since `text`
      // is new in each pass. For ["a", 5] the error names the list's member and says "cannot
      // decode number as string".
      if (auto error = String(element, text)) return error;
      out.push_back(std::move(text));
    }
    return {};
  }

 private:
  // type() judges by the first character alone. Reading the null checks the whole token, so a word
  // that merely starts with "n" becomes an error.
  static base::Error checkedNull(od::value v) {
    bool isNull = false;
    if (auto code = v.is_null().get(isNull)) return syntaxError(code);
    return {};
  }

  std::size_t index_;
  std::string_view key_;
};

// Members may come in any order and may be absent, in which case the field keeps its default. A
// key that matches no branch is passed over: its value is not read, `error` stays empty and the
// loop moves on to the next member.
base::Error readRecord(od::object object, std::size_t index, KrelsoSupervisorNamespace& out) {
  for (auto field : object) {
    std::string_view key;
    if (auto code = field.unescaped_key().get(key)) return syntaxError(code);
    // The key lives in the parser's buffer only until the value is read; keep a copy for errors.
    std::string keyCopy(key);
    od::value value;
    if (auto code = field.value().get(value)) return syntaxError(code);
    MemberReader reader(index, keyCopy);
    base::Error error;
    if (keyCopy == kNamespaceKey) {
      error = reader.String(value, out.Namespace);
    } else if (keyCopy == kMasterHostKey) {
      error = reader.String(value, out.MasterHost);
    } else if (keyCopy == kPortKey) {
      error = reader.Int64(value, out.ControlPlaneAPIServerPort);
    } else if (keyCopy == kDNSNamesKey) {
      error = reader.Strings(value, out.ControlPlaneDNSNames);
    }
    if (error) return error;
  }
  return {};
}

// Reads the elements in one forward pass. The first failure discards the records gathered so far,
// so a caller gets the whole list or an error.
base::Result<Records> readArray(od::array array) {
  Records records;
  std::size_t index = 0;
  for (auto element : array) {
    od::value value;
    if (auto code = element.get(value)) return base::Fail(syntaxError(code));
    od::json_type type;
    if (auto code = value.type().get(type)) return base::Fail(syntaxError(code));
    KrelsoSupervisorNamespace record;
    if (type == od::json_type::object) {
      od::object object;
      if (auto code = value.get_object().get(object)) return base::Fail(syntaxError(code));
      if (auto error = readRecord(object, index, record)) return base::Fail(error);
    } else if (type == od::json_type::null) {
      bool isNull = false;
      if (auto code = value.is_null().get(isNull)) return base::Fail(syntaxError(code));
    } else {
      return base::Fail("decode namespaces: element " + std::to_string(index) +
                        ": cannot decode " + std::string(typeName(type)) + " as a namespace");
    }
    records.push_back(std::move(record));
    ++index;
  }
  return records;
}

// Keeps no state between calls: the parser, the document and the cursor all belong to one call of
// ParseNamespaces.
class SimdNamespaceParser : public NamespaceParser {
 public:
  base::Result<Records> ParseNamespaces(std::string& body) const override {
    // simdjson may read up to SIMDJSON_PADDING bytes past the end of its input, so the string
    // needs that much spare capacity before the view is made. This is why the body is taken by
    // non-const reference; its size and text do not change. Nothing may reallocate it while `doc`
    // is in use.
    body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
    // Declared before the document because the document works in the parser's buffers and must go
    // first.
    od::parser parser;
    od::document doc;
    if (auto code = parser.iterate(simdjson::padded_string_view(body)).get(doc)) {
      return base::Fail(syntaxError(code));
    }
    od::json_type type;
    if (auto code = doc.type().get(type)) return base::Fail(syntaxError(code));
    Records records;
    // A reply of null counts as an empty list, the same result as [].
    if (type == od::json_type::null) {
      bool isNull = false;
      if (auto code = doc.is_null().get(isNull)) return base::Fail(syntaxError(code));
      // At the root a false answer can come without an error code, so it is turned into a failure
      // here.
      if (!isNull) return base::Fail(syntaxError(simdjson::INCORRECT_TYPE));
    } else if (type == od::json_type::array) {
      od::array array;
      if (auto code = doc.get_array().get(array)) return base::Fail(syntaxError(code));
      auto parsed = readArray(array);
      if (!parsed) return base::Fail(parsed.error());
      records = std::move(*parsed);
    } else {
      return base::Fail("decode namespaces: cannot decode " + std::string(typeName(type)) +
                        " as a list of namespaces");
    }
    // This has to follow the reading of the value, because it asks where the cursor stands now. A
    // reply such as `[] []` parses its first list and then fails here.
    if (!atEnd(doc)) return base::Fail("decode namespaces: unexpected data after the JSON value");
    return records;
  }
};

}  // namespace

std::unique_ptr<NamespaceParser> NewNamespaceParser() {
  return std::make_unique<SimdNamespaceParser>();
}

}  // namespace namespaces
