/*
 * Keeps shared flags in definition order and answers lookups, assignments and usage text from that
 * one list. A definition wraps a caller's variable or an owned value, records its current text as
 * the default and appends the flag once clashes are ruled out. Parsed text reaches a value through
 * Set, which marks the flag changed only on success. Merging sets copies pointers rather than
 * flags, so a change made through one set shows in every set sharing the flag.
 */
#include "cli/flag_set.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "cli/flag_value.hpp"
#include "cli/text.hpp"

namespace cli {

// The comparison uses the default's text, not the current value, so setting the flag doesn't alter
// its help line. Types other than bool and int32 count as zero when the text is empty.
bool Flag::DefaultIsZeroValue() const {
  std::string type = Type();
  if (type == "bool") return defValue == "false";
  if (type == "int32") return defValue == "0";
  return defValue.empty();
}

Flag& FlagSet::define(std::string_view name, std::string_view shorthand, std::string_view usage,
                      std::shared_ptr<FlagValue> value, std::string noOptDefValue) {
  auto flag = std::make_shared<Flag>();
  flag->name = std::string(name);
  flag->shorthand = std::string(shorthand);
  flag->usage = std::string(usage);
  // The default is read back from the value itself, so it must be taken before `value` is moved
  // away below.
  flag->defValue = value->String();
  flag->noOptDefValue = std::move(noOptDefValue);
  flag->value = std::move(value);
  std::string mistake;
  // The checks run before the flag joins the list, otherwise it would clash with itself.
  if (Lookup(name) != nullptr) {
    mistake = "flag redefined: " + flag->name;
  } else if (shorthand.size() > 1) {
    mistake = Quote(shorthand) + " shorthand is more than one character";
  } else if (shorthand.size() == 1 && ShorthandLookup(shorthand[0]) != nullptr) {
    mistake = "unable to redefine " + Quote(shorthand) + " shorthand: it is already used for " +
              Quote(ShorthandLookup(shorthand[0])->name) + " flag";
  }
  if (!mistake.empty()) {
    // A mistake in the program's command tree, not in the user's words.
    std::fprintf(stderr, "cli: %s\n", mistake.c_str());
    std::abort();
  }
  // The list holds pointers, so the returned reference stays valid when later definitions make the
  // vector grow.
  flags_.push_back(flag);
  return *flag;
}

Flag& FlagSet::StringVar(std::string* target, std::string_view name, std::string_view shorthand,
                         std::string def, std::string_view usage) {
  *target = std::move(def);
  // The target already holds the default at this point, which matters because define records the
  // value's current text.
  return define(name, shorthand, usage, NewStringValue(target), "");
}
Flag& FlagSet::String(std::string_view name, std::string_view shorthand, std::string def,
                      std::string_view usage) {
  return define(name, shorthand, usage, NewOwnedStringValue(std::move(def)), "");
}
Flag& FlagSet::BoolVar(bool* target, std::string_view name, std::string_view shorthand, bool def,
                       std::string_view usage) {
  *target = def;
  // The "true" lets the flag stand alone: "--all" means "--all=true" and doesn't consume the next
  // word.
  return define(name, shorthand, usage, NewBoolValue(target), "true");
}
Flag& FlagSet::Bool(std::string_view name, std::string_view shorthand, bool def,
                    std::string_view usage) {
  return define(name, shorthand, usage, NewOwnedBoolValue(def), "true");
}
Flag& FlagSet::Int32Var(std::int32_t* target, std::string_view name, std::string_view shorthand,
                        std::int32_t def, std::string_view usage) {
  *target = def;
  // The empty last argument makes a value mandatory, either attached or as the next word.
  return define(name, shorthand, usage, NewInt32Value(target), "");
}
Flag& FlagSet::Int32(std::string_view name, std::string_view shorthand, std::int32_t def,
                     std::string_view usage) {
  return define(name, shorthand, usage, NewOwnedInt32Value(def), "");
}
bool FlagSet::AddFlag(std::shared_ptr<Flag> flag) {
  // A null pointer is refused like a taken name. Shorthands aren't compared: on a clash both flags
  // stay, and ShorthandLookup keeps finding the one added earlier.
  if (!flag || Lookup(flag->name) != nullptr) return false;
  flags_.push_back(std::move(flag));
  return true;
}

void FlagSet::AddFlagSet(const FlagSet& other) {
  // Flags already present win over those of the same name in `other`, so the order in which sets
  // are merged decides which definition is seen.
  for (const auto& flag : other.flags_) AddFlag(flag);
}

Flag* FlagSet::Lookup(std::string_view name) const {
  for (const auto& flag : flags_) {
    if (flag->name == name) return flag.get();
  }
  return nullptr;
}

Flag* FlagSet::ShorthandLookup(char c) const {
  for (const auto& flag : flags_) {
    // The size test comes first because most of the work here may meet flags with no shorthand,
    // whose text has no first character to compare.
    if (flag->shorthand.size() == 1 && flag->shorthand[0] == c) return flag.get();
  }
  return nullptr;
}

std::vector<Flag*> FlagSet::Sorted() const {
  std::vector<Flag*> out;
  out.reserve(flags_.size());
  for (const auto& flag : flags_) out.push_back(flag.get());
  // Only the temporary pointer list is sorted. The set keeps its definition order, on which
  // lookups and merging depend.
  std::stable_sort(out.begin(), out.end(),
                   [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return out;
}

bool FlagSet::HasAvailableFlags() const {
  return std::any_of(flags_.begin(), flags_.end(), [](const auto& f) { return !f->hidden; });
}

base::Error FlagSet::Set(std::string_view name, std::string_view value) {
  Flag* flag = Lookup(name);
  if (flag == nullptr) return base::Error("no such flag -" + std::string(name));
  // A rejected value returns before `changed` is set, so Changed stays as it was.
  if (base::Error err = flag->value->Set(value)) {
    // The flag is named with both forms when it has a shorthand, such as "-o, --output", and
    // otherwise as "--output".
    std::string display =
        flag->shorthand.empty() ? "--" + flag->name : "-" + flag->shorthand + ", --" + flag->name;
    return base::Error("invalid argument " + Quote(value) + " for " + Quote(display) +
                       " flag: " + err.Message());
  }
  flag->changed = true;
  return {};
}

bool FlagSet::Changed(std::string_view name) const {
  Flag* flag = Lookup(name);
  return flag != nullptr && flag->changed;
}

base::Result<bool> FlagSet::GetBool(std::string_view name) const {
  Flag* flag = Lookup(name);
  if (flag == nullptr) return base::Fail("flag accessed but not defined: " + std::string(name));
  // BoolOf gives a null pointer for a value that isn't boolean, which separates a wrong type from
  // a flag that is false.
  const bool* value = BoolOf(*flag->value);
  if (value == nullptr) {
    return base::Fail("trying to get bool value of flag of type " + flag->Type());
  }
  return *value;
}

std::string FlagSet::FlagUsages() const {
  struct Line {
    std::string head;
    std::string rest;
  };
  std::vector<Line> lines;
  std::size_t widest = 0;
  for (const Flag* flag : Sorted()) {
    if (flag->hidden) continue;
    Line line;
    // The six blanks take the place of "  -o, ", so long names line up whether or not a shorthand
    // exists.
    line.head = flag->shorthand.empty() ? "      --" + flag->name
                                        : "  -" + flag->shorthand + ", --" + flag->name;
    std::string type = flag->Type();
    if (type != "bool") line.head += " " + type;
    // The widest head is known only after every visible flag has been seen, so the lines are
    // collected first and padded in a second pass.
    widest = std::max(widest, line.head.size());
    line.rest = flag->usage;
    if (!flag->DefaultIsZeroValue()) {
      line.rest += type == "string" ? " (default " + Quote(flag->defValue) + ")"
                                    : " (default " + flag->defValue + ")";
    }
    if (!flag->deprecated.empty()) line.rest += " (DEPRECATED: " + flag->deprecated + ")";
    lines.push_back(std::move(line));
  }
  std::string out;
  for (const auto& line : lines) {
    out += line.head;
    // "  -o, --output string" is 21 characters and "      --all" is 11. The second gets 21 - 11 +
    // 3 = 13 blanks, so both texts start in the same column.
    out.append(widest - line.head.size() + 3, ' ');
    out += line.rest;
    out += '\n';
  }
  return out;
}

}  // namespace cli
