// Writes JSON text token by token: the writer places commas, line breaks and indentation, the
// caller chooses the key order. Every JSON document the program prints or logs is written
// with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_escape.hpp"

namespace base {

struct JsonWriterOptions {
  // Spaces per nesting level, each member and item on a line of its own and ": " after a key;
  // 0 writes everything on one line with no blanks between tokens.
  int indent = 0;
  // How strings and keys are escaped (HTML-safe by default).
  JsonStringOptions strings = {};
};

// A key escaped once, for keys written many times (the members of every record of a long list).
class JsonKey {
 public:
  explicit JsonKey(std::string_view key, JsonStringOptions options = {}) {
    AppendJsonString(text_, key, options);
    text_ += ": ";
  }

 private:
  friend class JsonWriter;
  std::string text_;  // the quoted key and ": "
};

// Appends to `out`, which the caller may empty between values (to hand text on in pieces):
// the writer keeps only the nesting, never a position in the text.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out, JsonWriterOptions options = {});

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The next member's key; the value follows.
  JsonWriter& Key(std::string_view key);
  // A key escaped beforehand (with the writer's string options).
  JsonWriter& Key(const JsonKey& key);

  JsonWriter& String(std::string_view text);
  JsonWriter& Int(std::int64_t number);
  JsonWriter& Uint(std::uint64_t number);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A number already in JSON form (the caller chooses how floats are written).
  JsonWriter& Number(std::string_view token);

  std::string& Text() { return out_; }

 private:
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  void separate(bool comma, std::size_t depth);

  std::string& out_;
  JsonWriterOptions options_;
  // One entry per open object or array: whether it has a member or item yet (1 or 0).
  std::vector<unsigned char> filled_;
  bool afterKey_ = false;
};

}  // namespace base
