// The reply printer writes every record of a long list through here, so each token costs as
// few appends as it can: a separator is one append, a key escaped beforehand is one more.
#include "base/json_writer.hpp"

#include <charconv>

namespace base {
namespace {

// ",", a line break and up to 64 spaces: every separator is a piece of it.
constexpr std::string_view kSeparator =
    ",\n                                                                ";

}  // namespace

JsonWriter::JsonWriter(std::string& out, JsonWriterOptions options) : out_(out), options_(options) {
  filled_.reserve(8);
}

// "," when `comma`, then with an indent a line break and the indentation of `depth`.
void JsonWriter::separate(bool comma, std::size_t depth) {
  if (options_.indent <= 0) {
    if (comma) out_ += ',';
    return;
  }
  const std::size_t spaces = depth * static_cast<std::size_t>(options_.indent);
  if (spaces + 2 <= kSeparator.size()) {
    out_.append(kSeparator.data() + (comma ? 0 : 1), spaces + (comma ? 2 : 1));
    return;
  }
  out_.append(kSeparator.data() + (comma ? 0 : 1), comma ? 2 : 1);
  out_.append(spaces, ' ');
}

// A value at the top, after a key, or as the next item of an array.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (filled_.empty()) return;
  separate(filled_.back() != 0, filled_.size());
  filled_.back() = 1;
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  filled_.push_back(0);
}

void JsonWriter::close(char bracket) {
  const bool filled = !filled_.empty() && filled_.back() != 0;
  if (!filled_.empty()) filled_.pop_back();
  if (filled) separate(false, filled_.size());
  out_ += bracket;
}

JsonWriter& JsonWriter::BeginObject() { return open('{'), *this; }
JsonWriter& JsonWriter::EndObject() { return close('}'), *this; }
JsonWriter& JsonWriter::BeginArray() { return open('['), *this; }
JsonWriter& JsonWriter::EndArray() { return close(']'), *this; }

JsonWriter& JsonWriter::Key(std::string_view key) {
  beforeValue();
  AppendJsonString(out_, key, options_.strings);
  out_ += options_.indent > 0 ? std::string_view(": ") : std::string_view(":");
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Key(const JsonKey& key) {
  beforeValue();
  // The key's text ends in ": "; on one line the blank is left out.
  const std::string_view text = key.text_;
  out_ += options_.indent > 0 ? text : text.substr(0, text.size() - 1);
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  beforeValue();
  AppendJsonString(out_, text, options_.strings);
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t number) {
  char buffer[24];
  return Number({buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr});
}

JsonWriter& JsonWriter::Uint(std::uint64_t number) {
  char buffer[24];
  return Number({buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr});
}

JsonWriter& JsonWriter::Bool(bool value) { return Number(value ? "true" : "false"); }

JsonWriter& JsonWriter::Null() { return Number("null"); }

JsonWriter& JsonWriter::Number(std::string_view token) {
  beforeValue();
  out_ += token;
  return *this;
}

}  // namespace base
