// Small helpers for the decoders of JSON replies read with simdjson's on-demand front end (the
// workload reply, list pages, the reply cutter). Only those decoders' own files use simdjson:
// they include <simdjson.h> before this header, and link it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace kube::json {

namespace od = simdjson::ondemand;

// "<what>: <simdjson's message for code>".
inline base::Error syntaxError(std::string_view what, simdjson::error_code code) {
  return base::Error(std::string(what) + ": " + simdjson::error_message(code));
}

// "<what>: <where>: cannot decode <got> as <want>".
inline base::Error typeError(std::string_view what, std::string_view where, std::string_view got,
                             std::string_view want) {
  return base::Error(std::string(what) + ": " + std::string(where) + ": cannot decode " +
                     std::string(got) + " as " + std::string(want));
}

// True when nothing but white space follows the value just read (this simdjson version has no
// document::at_end; the location lookup reports out-of-bounds exactly then).
inline bool atEnd(od::document& doc) {
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// Reads `v` through, so that a value the decoder has no use for is checked to be JSON all the
// same: the on-demand front end would skip it unread, and a reply that is not JSON throughout
// must be refused.
inline simdjson::error_code validate(od::value v) {
  od::json_type type;
  if (auto code = v.type().get(type)) return code;
  switch (type) {
    case od::json_type::array: {
      od::array items;
      if (auto code = v.get_array().get(items)) return code;
      for (auto item : items) {
        od::value element;
        if (auto code = item.get(element)) return code;
        if (auto code = validate(element)) return code;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::object: {
      od::object object;
      if (auto code = v.get_object().get(object)) return code;
      for (auto field : object) {
        std::string_view key;
        if (auto code = field.unescaped_key().get(key)) return code;
        od::value member;
        if (auto code = field.value().get(member)) return code;
        if (auto code = validate(member)) return code;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::number: {
      double number = 0;  // any size of number is JSON; only its syntax is checked
      return v.get_double().get(number);
    }
    case od::json_type::string: {
      std::string_view text;
      return v.get_string().get(text);
    }
    case od::json_type::boolean: {
      bool flag = false;
      return v.get_bool().get(flag);
    }
    case od::json_type::null: {
      bool isNull = false;
      if (auto code = v.is_null().get(isNull)) return code;
      return isNull ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::INCORRECT_TYPE;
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

}  // namespace kube::json
