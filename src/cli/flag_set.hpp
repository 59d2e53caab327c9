// A set of flags: definitions, lookup, parsing and the usage block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cli/flag.hpp"

namespace cli {

class FlagSet {
 public:
  // Definitions. Each returns the new flag so callers can set hidden, annotations and so on.
  // `shorthand` is "" or one character. The *Var forms write parsed values into `*target` (which
  // must outlive the set) and set it to the default now; the others keep the value in the flag.
  // Defining a name or shorthand twice, or a shorthand of more than one character, is a
  // mistake in the program: it stops the process with a message naming the flag.
  Flag& StringVar(std::string* target, std::string_view name, std::string_view shorthand,
                  std::string def, std::string_view usage);
  Flag& String(std::string_view name, std::string_view shorthand, std::string def,
               std::string_view usage);
  Flag& BoolVar(bool* target, std::string_view name, std::string_view shorthand, bool def,
                std::string_view usage);
  Flag& Bool(std::string_view name, std::string_view shorthand, bool def, std::string_view usage);
  Flag& Int32Var(std::int32_t* target, std::string_view name, std::string_view shorthand,
                 std::int32_t def, std::string_view usage);
  Flag& Int32(std::string_view name, std::string_view shorthand, std::int32_t def,
              std::string_view usage);
  // Adds an existing (possibly shared) flag; a flag whose name is taken is skipped (returns
  // false); a clashing shorthand is not indexed for the added flag.
  bool AddFlag(std::shared_ptr<Flag> flag);
  // Adds every flag of `other` that this set lacks, in `other`'s definition order.
  void AddFlagSet(const FlagSet& other);

  // The flag named `name`, or nullptr.
  Flag* Lookup(std::string_view name) const;
  // The flag with shorthand `c`, or nullptr.
  Flag* ShorthandLookup(char c) const;
  // Flags in definition order.
  const std::vector<std::shared_ptr<Flag>>& InOrder() const { return flags_; }
  // Flags sorted by name: the order the set visits them in.
  std::vector<Flag*> Sorted() const;
  bool HasFlags() const { return !flags_.empty(); }
  // True when some flag is not hidden.
  bool HasAvailableFlags() const;

  // Sets flag `name` from text as the command line would (marks it changed). Errors:
  // "no such flag -name", or `invalid argument "v" for "-n, --name" flag: reason`.
  base::Error Set(std::string_view name, std::string_view value);
  // True when flag `name` exists and was set.
  bool Changed(std::string_view name) const;
  // The value of a boolean flag; fails when the flag is missing ("flag accessed but not
  // defined: name") or has another type ("trying to get bool value of flag of type string").
  base::Result<bool> GetBool(std::string_view name) const;

  // Parses `args` POSIX/GNU style (--name=v, --name v, -n v, -nv, -n=v, -abc, "--" ends flags,
  // flags and positional arguments in any order). Positional arguments go to Args(). Messages
  // of deprecated flags that are used go to `warnings` when given. Errors: "unknown flag: --x",
  // "unknown shorthand flag: 'x' in -x", "flag needs an argument: --x",
  // "flag needs an argument: 'x' in -x", "bad flag syntax: ---x", invalid values (see Set).
  base::Error Parse(const std::vector<std::string>& args, std::ostream* warnings = nullptr);
  // Positional arguments of the last Parse.
  const std::vector<std::string>& Args() const { return args_; }

  // The usage block: one line per visible flag, sorted by name, e.g.
  // "  -o, --output string   Output format (default \"table\")\n" and
  // "      --all             Everything\n"; texts aligned 3 blanks after the longest head.
  std::string FlagUsages() const;

 private:
  Flag& define(std::string_view name, std::string_view shorthand, std::string_view usage,
               std::shared_ptr<FlagValue> value, std::string noOptDefValue);

  std::vector<std::shared_ptr<Flag>> flags_;
  std::vector<std::string> args_;
};

}  // namespace cli
