// Small helpers shared by the decoders of the workload reply and of list pages.
#pragma once

#include <simdjson.h>

#include <string_view>

namespace namespaces::json {

namespace od = simdjson::ondemand;

// True when nothing but white space follows the value just read (this simdjson version has no
// document::at_end; the location lookup reports out-of-bounds exactly then).
inline bool atEnd(od::document& doc) {
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// The name of a JSON type as decoding errors show it.
inline std::string_view typeName(od::json_type type) {
  switch (type) {
    case od::json_type::array: return "array";
    case od::json_type::object: return "object";
    case od::json_type::number: return "number";
    case od::json_type::string: return "string";
    case od::json_type::boolean: return "bool";
    case od::json_type::null: return "null";
  }
  return "value";
}

}  // namespace namespaces::json
