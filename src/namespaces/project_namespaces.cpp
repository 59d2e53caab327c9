// Page decoding reads only the few members needed, with simdjson's on-demand front end: a page
// of 500 full resources is never turned into a document tree.
#include "namespaces/project_namespaces.hpp"

#include <simdjson.h>

#include "kube/rest/json_decode.hpp"
#include "runtime/output/output_writer.hpp"

namespace namespaces {
namespace {

namespace od = simdjson::ondemand;
using kube::json::atEnd;
using kube::json::typeName;

// DecodeSvnsList spells out these same words in its trailing-data message, so change both
// together.
constexpr std::string_view kWhat = "decode supervisor namespaces";

base::Error syntaxError(simdjson::error_code code) { return kube::json::syntaxError(kWhat, code); }

base::Error typeError(const std::string& path, od::json_type got, std::string_view want) {
  return kube::json::typeError(kWhat, path, typeName(got), want);
}

// The kind of `v`; null values are consumed here so that callers can simply skip them.
base::Result<od::json_type> kindOf(od::value& v) {
  od::json_type type;
  if (auto code = v.type().get(type)) return base::Fail(syntaxError(code));
  if (type == od::json_type::null) {
    if (auto code = kube::json::validate(v)) return base::Fail(syntaxError(code));
  }
  return type;
}

// Checks a member the listing has no use for: it must be JSON all the same.
base::Error skip(od::value v) {
  // The on-demand front end steps over unread values without checking them fully, so without this
  // a malformed unused member could go unnoticed.
  if (auto code = kube::json::validate(v)) return syntaxError(code);
  return {};
}

// Null leaves `out` as it was, so a missing and a null member both end up empty. When a key is
// repeated, the last string wins.
base::Error readString(od::value v, const std::string& path, std::string& out) {
  auto type = kindOf(v);
  if (!type) return type.error();
  if (*type == od::json_type::null) return {};
  if (*type != od::json_type::string) return typeError(path, *type, "string");
  std::string_view text;
  if (auto code = v.get_string().get(text)) return syntaxError(code);
  out.assign(text);
  return {};
}

// Calls `onField(key, value)` for each member of the object `v` (null: no members).
template <typename OnField>
base::Error forEachField(od::value v, const std::string& path, OnField onField) {
  auto type = kindOf(v);
  if (!type) return type.error();
  if (*type == od::json_type::null) return {};
  if (*type != od::json_type::object) return typeError(path, *type, "object");
  od::object object;
  if (auto code = v.get_object().get(object)) return syntaxError(code);
  for (auto field : object) {
    std::string_view key;
    if (auto code = field.unescaped_key().get(key)) return syntaxError(code);
    std::string keyCopy(key);
    od::value value;
    if (auto code = field.value().get(value)) return syntaxError(code);
    // The on-demand input is read forward only, so `onField` has to finish with `value` before the
    // loop moves to the next member. The first error ends the walk.
    if (auto error = onField(keyCopy, value)) return error;
  }
  return {};
}

// Walks two levels, the item and its metadata, and extends `path` on the way down so that a type
// error names the exact member. A number as the name of the third item is reported at
// "items[2].metadata.name". A null item or null metadata has no members and leaves `out` empty.
base::Error readItem(od::value v, const std::string& path, Svns& out) {
  return forEachField(v, path, [&](const std::string& key, od::value value) {
    if (key != "metadata") return skip(value);
    const std::string metaPath = path + ".metadata";
    return forEachField(value, metaPath, [&](const std::string& metaKey, od::value member) {
      if (metaKey == "name") return readString(member, metaPath + ".name", out.Name);
      if (metaKey == "namespace") return readString(member, metaPath + ".namespace", out.Namespace);
      return skip(member);
    });
  });
}

base::Error readItems(od::value v, std::vector<Svns>& out) {
  auto type = kindOf(v);
  if (!type) return type.error();
  // Cleared before the null check, so a repeated "items" member replaces the earlier one instead
  // of adding to it, even when the later one is null.
  out.clear();
  if (*type == od::json_type::null) return {};
  if (*type != od::json_type::array) return typeError("items", *type, "array");
  od::array array;
  if (auto code = v.get_array().get(array)) return syntaxError(code);
  for (auto element : array) {
    od::value item;
    if (auto code = element.get(item)) return syntaxError(code);
    Svns svns;
    // `out.size()` is the index of the current element because each element before it added
    // exactly one entry, null elements included.
    if (auto error = readItem(item, "items[" + std::to_string(out.size()) + "]", svns)) {
      return error;
    }
    out.push_back(std::move(svns));
  }
  return {};
}

}  // namespace

// Handles the root by its type: null gives an empty list, an object is walked member by member,
// and the rest is a type error. The lambdas fill `list` directly during the walk, but an error
// discards it, so callers never get half a page.
base::Result<SvnsList> DecodeSvnsList(std::string& body) {
  // simdjson reads in blocks that may run past the end of the text. The view built below reports
  // the string's capacity, which must therefore exceed its size by the padding.
  body.reserve(body.size() + simdjson::SIMDJSON_PADDING);
  od::parser parser;
  od::document doc;
  if (auto code = parser.iterate(simdjson::padded_string_view(body)).get(doc)) {
    return base::Fail(syntaxError(code));
  }
  od::json_type rootType;
  if (auto code = doc.type().get(rootType)) return base::Fail(syntaxError(code));
  SvnsList list;
  if (rootType == od::json_type::null) {
    bool isNull = false;
    if (auto code = doc.is_null().get(isNull)) return base::Fail(syntaxError(code));
    // The type is judged from the first character alone, so a root such as `nope` also gets this
    // far and has to be rejected here.
    if (!isNull) return base::Fail(syntaxError(simdjson::N_ATOM_ERROR));
    if (!atEnd(doc)) return base::Fail(syntaxError(simdjson::TRAILING_CONTENT));
    return list;
  }
  if (rootType != od::json_type::object) return base::Fail(typeError("list", rootType, "object"));
  od::value root;
  // simdjson gives out a document as a value only when it is an object or an array, so null and
  // other scalars must be dealt with before this call.
  if (auto code = doc.get_value().get(root)) return base::Fail(syntaxError(code));
  auto error = forEachField(root, "list", [&](const std::string& key, od::value value) {
    if (key == "items") return readItems(value, list.Items);
    if (key != "metadata") return skip(value);
    return forEachField(value, "metadata", [&](const std::string& metaKey, od::value member) {
      if (metaKey != "continue") return skip(member);
      return readString(member, "metadata.continue", list.Continue);
    });
  });
  if (error) return base::Fail(error);
  // Meaningful only after the walk has consumed the whole root object. Text after the closing
  // brace, as in `{"items":[]} x`, fails the page.
  if (!atEnd(doc)) {
    return base::Fail("decode supervisor namespaces: unexpected data after the JSON value");
  }
  return list;
}

// The word namespace changes meaning here: an item with Name "dev" and Namespace "shop" becomes a
// row with Namespace "dev" and Project "shop".
std::vector<ZARNANamespaces> parseZARNANamespaces(SvnsList&& list) {
  std::vector<ZARNANamespaces> rows;
  rows.reserve(list.Items.size());
  for (auto& item : list.Items) {
    rows.push_back({std::move(item.Name), std::move(item.Namespace)});
  }
  // The strings were moved from and hold unspecified text, so the items are dropped; the continue
  // token is left alone.
  list.Items.clear();
  return rows;
}

// Only the plain form leaves out the project. With no rows it still prints its heading line.
void displayZARNANamespaces(std::string_view outputFormat, std::ostream& out,
                            const std::vector<ZARNANamespaces>& rows) {
  const std::string format(outputFormat);
  if (format.empty()) {
    std::string text = "You have access to the following namespaces:\n";
    for (const auto& row : rows) {
      text += '\t';
      text += row.Namespace;
      text += '\n';
    }
    out << text;
    return;
  }
  if (format == runtime::kOutputJSON || format == runtime::kOutputYAML) {
    runtime::NewObjectWriter(out, format, runtime::ToValue(rows))->Render();
    return;
  }
  // Reached by every format not handled above, unknown names included. The cells added below must
  // keep the order of these headers.
  auto writer = runtime::NewOutputWriterWithOptions(out, format, {runtime::WithAutoStringify()},
                                                    {"NAMESPACE", "PROJECT"});
  for (const auto& row : rows) writer->AddRow({row.Namespace, row.Project});
  writer->Render();
}

}  // namespace namespaces
