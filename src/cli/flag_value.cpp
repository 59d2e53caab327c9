#include "cli/flag_value.hpp"

#include <limits>

namespace cli {
namespace {

base::Error syntaxError(std::string_view text) {
  return base::Error("parsing \"" + std::string(text) + "\": invalid syntax");
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Underscores must sit between digits, or between a base prefix (or leading 0) and a digit.
bool underscoresOk(std::string_view digits, bool prefixed) {
  char previous = prefixed ? '0' : '^';
  for (char c : digits) {
    if (c == '_' && previous != '0') return false;
    previous = c == '_' ? '_' : '0';
  }
  return previous != '_';
}

template <typename T>
class Value : public FlagValue {
 public:
  explicit Value(T* target) : target_(target) {}
  T* Target() const { return target_; }

 protected:
  T* target_;
};

template <typename T>
class Owned {
 protected:
  explicit Owned(T def) : storage_(std::move(def)) {}
  T storage_;
};

class StringValue : public Value<std::string> {
 public:
  using Value::Value;
  std::string Type() const override { return "string"; }
  base::Error Set(std::string_view text) override {
    *target_ = std::string(text);
    return {};
  }
  std::string String() const override { return *target_; }
};

class BoolValue : public Value<bool> {
 public:
  using Value::Value;
  std::string Type() const override { return "bool"; }
  base::Error Set(std::string_view text) override {
    auto parsed = ParseBoolText(text);
    if (!parsed) return parsed.error();
    *target_ = *parsed;
    return {};
  }
  std::string String() const override { return *target_ ? "true" : "false"; }
};

template <typename T>
class IntegerValue : public Value<T> {
 public:
  IntegerValue(T* target, std::string type) : Value<T>(target), type_(std::move(type)) {}
  std::string Type() const override { return type_; }
  base::Error Set(std::string_view text) override {
    auto parsed = ParseInteger(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (!parsed) return parsed.error();
    *this->target_ = static_cast<T>(*parsed);
    return {};
  }
  std::string String() const override { return std::to_string(*this->target_); }

 private:
  std::string type_;
};

class StringSliceValue : public Value<std::vector<std::string>> {
 public:
  using Value::Value;
  std::string Type() const override { return "strings"; }
  base::Error Set(std::string_view text) override {
    auto fields = SplitCsv(text);
    if (!fields) return fields.error();
    if (!changed_) {
      *target_ = std::move(*fields);
      changed_ = true;
    } else {
      target_->insert(target_->end(), fields->begin(), fields->end());
    }
    return {};
  }
  std::string String() const override {
    std::string out(1, '[');
    out += JoinCsv(*target_);
    out += ']';
    return out;
  }

 private:
  bool changed_ = false;
};

class OwnedString : Owned<std::string>, public StringValue {
 public:
  explicit OwnedString(std::string def) : Owned(std::move(def)), StringValue(&storage_) {}
};
class OwnedBool : Owned<bool>, public BoolValue {
 public:
  explicit OwnedBool(bool def) : Owned(def), BoolValue(&storage_) {}
};
class OwnedInt32 : Owned<std::int32_t>, public IntegerValue<std::int32_t> {
 public:
  explicit OwnedInt32(std::int32_t def) : Owned(def), IntegerValue(&storage_, "int32") {}
};
class OwnedInt : Owned<std::int64_t>, public IntegerValue<std::int64_t> {
 public:
  explicit OwnedInt(std::int64_t def) : Owned(def), IntegerValue(&storage_, "int") {}
};
class OwnedStringSlice : Owned<std::vector<std::string>>, public StringSliceValue {
 public:
  explicit OwnedStringSlice(std::vector<std::string> def)
      : Owned(std::move(def)), StringSliceValue(&storage_) {}
};

}  // namespace

base::Result<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return base::Fail(syntaxError(text));
  int base = 10;
  bool prefixed = false;
  if (s.size() > 1 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      s.remove_prefix(2);
      prefixed = true;
      if (s.empty()) return base::Fail(syntaxError(text));
    } else {
      base = 8;
      s.remove_prefix(1);
      prefixed = true;
    }
  }
  if (s.find('_') != std::string_view::npos && !underscoresOk(s, prefixed)) {
    return base::Fail(syntaxError(text));
  }
  // Magnitude in unsigned arithmetic; the negative limit is one larger than the positive.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
  std::uint64_t magnitude = 0;
  bool overflow = false;
  bool sawDigit = false;
  for (char c : s) {
    if (c == '_') continue;
    int d = digitValue(c);
    if (d >= base) return base::Fail(syntaxError(text));
    sawDigit = true;
    if (overflow) continue;
    if (magnitude > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  if (!sawDigit && !prefixed) return base::Fail(syntaxError(text));
  if (overflow) {
    return base::Fail("parsing \"" + std::string(text) + "\": value out of range");
  }
  if (negative) {
    if (magnitude == 0) return 0;
    return -static_cast<std::int64_t>(magnitude - 1) - 1;
  }
  return static_cast<std::int64_t>(magnitude);
}

base::Result<bool> ParseBoolText(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return base::Fail(syntaxError(text));
}

base::Result<std::vector<std::string>> SplitCsv(std::string_view text) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  std::size_t i = 0;
  while (true) {
    std::string field;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field += text[i++];
      }
      if (!closed || (i < text.size() && text[i] != ',')) {
        return base::Fail("parsing \"" + std::string(text) + "\": bad quoting");
      }
    } else {
      while (i < text.size() && text[i] != ',') field += text[i++];
    }
    fields.push_back(std::move(field));
    if (i >= text.size()) break;
    ++i;  // the comma
  }
  return fields;
}

std::string JoinCsv(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    bool quote = f.find_first_of(",\"\r\n") != std::string::npos ||
                 (!f.empty() && (f.front() == ' ' || f.front() == '\t'));
    if (!quote) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::shared_ptr<FlagValue> NewStringValue(std::string* target) {
  return std::make_shared<StringValue>(target);
}
std::shared_ptr<FlagValue> NewBoolValue(bool* target) {
  return std::make_shared<BoolValue>(target);
}
std::shared_ptr<FlagValue> NewInt32Value(std::int32_t* target) {
  return std::make_shared<IntegerValue<std::int32_t>>(target, "int32");
}
std::shared_ptr<FlagValue> NewIntValue(std::int64_t* target) {
  return std::make_shared<IntegerValue<std::int64_t>>(target, "int");
}
std::shared_ptr<FlagValue> NewStringSliceValue(std::vector<std::string>* target) {
  return std::make_shared<StringSliceValue>(target);
}
std::shared_ptr<FlagValue> NewOwnedStringValue(std::string def) {
  return std::make_shared<OwnedString>(std::move(def));
}
std::shared_ptr<FlagValue> NewOwnedBoolValue(bool def) { return std::make_shared<OwnedBool>(def); }
std::shared_ptr<FlagValue> NewOwnedInt32Value(std::int32_t def) {
  return std::make_shared<OwnedInt32>(def);
}
std::shared_ptr<FlagValue> NewOwnedIntValue(std::int64_t def) {
  return std::make_shared<OwnedInt>(def);
}
std::shared_ptr<FlagValue> NewOwnedStringSliceValue(std::vector<std::string> def) {
  return std::make_shared<OwnedStringSlice>(std::move(def));
}

const bool* BoolOf(const FlagValue& value) {
  auto* v = dynamic_cast<const BoolValue*>(&value);
  return v ? v->Target() : nullptr;
}

}  // namespace cli
