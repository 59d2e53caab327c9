/*
 * Turns flag text into typed values and back through small classes that each write to one target
 * variable. Set parses the text first and stores only a successful result, so a failed Set leaves
 * the target as it was; String formats the current target. The integer and boolean classes share
 * ParseInteger and ParseBoolText, which quote the whole input in their errors. The Owned classes
 * add storage of their own and pass its address to the same logic, and the factory functions
 * return either kind as a shared FlagValue.
 */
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
  // Larger than the highest base in use (16), so the test d >= base in ParseInteger rejects the
  // character.
  return 99;
}

// Underscores must sit between digits, or between a base prefix (or leading 0) and a digit.
bool underscoresOk(std::string_view digits, bool prefixed) {
  // Each character other than "_" counts as a digit here, since ParseInteger checks the digits
  // later. Starting from '0' after a prefix lets "0x_1" pass, while '^' rejects "_1"; "1_000"
  // passes and "1__0" and "1_" fail.
  char previous = prefixed ? '0' : '^';
  for (char c : digits) {
    if (c == '_' && previous != '0') return false;
    previous = c == '_' ? '_' : '0';
  }
  return previous != '_';
}

// Holds a plain pointer that Set and String dereference unchecked, so the target must be non-null
// and outlive the value.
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

class Int32Value : public Value<std::int32_t> {
 public:
  using Value::Value;
  std::string Type() const override { return "int32"; }
  base::Error Set(std::string_view text) override {
    using Limits = std::numeric_limits<std::int32_t>;
    auto parsed = ParseInteger(text, Limits::min(), Limits::max());
    if (!parsed) return parsed.error();
    *target_ = static_cast<std::int32_t>(*parsed);
    return {};
  }
  std::string String() const override { return std::to_string(*target_); }
};

// Owned comes first in the base list because bases are built in that order: storage_ must exist
// before StringValue receives its address. The pointer refers into the object itself, so the
// factories construct it in place.
class OwnedString : Owned<std::string>, public StringValue {
 public:
  explicit OwnedString(std::string def) : Owned(std::move(def)), StringValue(&storage_) {}
};
class OwnedBool : Owned<bool>, public BoolValue {
 public:
  explicit OwnedBool(bool def) : Owned(def), BoolValue(&storage_) {}
};
class OwnedInt32 : Owned<std::int32_t>, public Int32Value {
 public:
  explicit OwnedInt32(std::int32_t def) : Owned(def), Int32Value(&storage_) {}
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
    // Setting bit 0x20 lowers an ASCII letter, so "0X1F" is read like "0x1f".
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      s.remove_prefix(2);
      prefixed = true;
      if (s.empty()) return base::Fail(syntaxError(text));
    } else {
      base = 8;
      s.remove_prefix(1);
      // The leading 0 counts as a prefix for the underscore check, so "0_17" is octal 15. A lone
      // "0" stays decimal.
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
    // Scanning goes on after an overflow so that a bad character further on is still reported as
    // invalid syntax rather than out of range.
    if (overflow) continue;
    // Tests before multiplying, so magnitude cannot wrap. For int32 "2147483648", the last digit
    // compares 214748364 with (2147483647 - 8) / 10 = 214748363 and overflows; with a minus sign
    // the limit is 2147483648 and it fits.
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
    // "-0" needs its own case, as magnitude - 1 would wrap. Otherwise, subtracting 1 before the
    // cast and again after negating reaches the lowest int64 without signed overflow.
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

std::shared_ptr<FlagValue> NewStringValue(std::string* target) {
  return std::make_shared<StringValue>(target);
}
std::shared_ptr<FlagValue> NewBoolValue(bool* target) {
  return std::make_shared<BoolValue>(target);
}
std::shared_ptr<FlagValue> NewInt32Value(std::int32_t* target) {
  return std::make_shared<Int32Value>(target);
}
std::shared_ptr<FlagValue> NewOwnedStringValue(std::string def) {
  return std::make_shared<OwnedString>(std::move(def));
}
std::shared_ptr<FlagValue> NewOwnedBoolValue(bool def) { return std::make_shared<OwnedBool>(def); }
std::shared_ptr<FlagValue> NewOwnedInt32Value(std::int32_t def) {
  return std::make_shared<OwnedInt32>(def);
}

const bool* BoolOf(const FlagValue& value) {
  // Also matches an owned boolean, which derives from BoolValue. The pointer shows later Set
  // calls, and for an owned value it is valid only while that value lives.
  auto* v = dynamic_cast<const BoolValue*>(&value);
  return v ? v->Target() : nullptr;
}

}  // namespace cli
