// One command-line flag: its names, help, default, state and typed value.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace cli {

class Command;

// Shell-completion directive bits, printed as ":N" after the candidates.
enum CompDirective : int {
  kCompDefault = 0,        // files may be completed, a space follows
  kCompError = 1,          // completion failed; the shell shows nothing
  kCompNoSpace = 2,        // no space after the completed word
  kCompNoFileComp = 4,     // no file-name completion
  kCompFilterFileExt = 8,  // candidates are file extensions to filter by
  kCompFilterDirs = 16,    // complete directories only
  kCompKeepOrder = 32,     // keep the candidates' order
};

// Candidates ("value" or "value\tdescription") and the directive bits.
struct Completions {
  std::vector<std::string> candidates = {};
  int directive = kCompDefault;
};

// Computes candidates for the word `toComplete` of command `cmd`, whose positional arguments so
// far are `args`.
using CompletionFunc = std::function<Completions(Command& cmd, const std::vector<std::string>& args,
                                                 std::string_view toComplete)>;

// A completion function offering `values` that start with the typed word, with `directive`.
CompletionFunc FixedCompletions(std::vector<std::string> values, int directive = kCompNoFileComp);

// Flag annotation key marking the help flag that the framework gives a command.
inline constexpr std::string_view kDefaultHelpFlagAnnotation = "cli_default_help";

// A typed flag value. Set parses text (never evaluates it); String renders the current value.
class FlagValue {
 public:
  virtual ~FlagValue() = default;
  // The type name shown in usage lines: "string", "bool", "int32".
  virtual std::string Type() const = 0;
  // Parses `text` into the value; fails with a reason such as `parsing "x": invalid syntax`.
  virtual base::Error Set(std::string_view text) = 0;
  // The current value as text ("3", "true", the string itself).
  virtual std::string String() const = 0;
};

// A flag. Flag sets share flags through std::shared_ptr, so a flag seen through a merged view
// (inherited flags, a copied command) is the same object.
struct Flag {
  std::string name;           // long name, used as --name
  std::string shorthand;      // "" or one character, used as -x
  std::string usage;          // help text
  std::string defValue;       // the default as text, as shown in " (default ...)"
  std::string noOptDefValue;  // value taken when given without one ("true" for bools)
  bool hidden = false;        // left out of usage blocks and completion
  std::string deprecated;     // non-empty: deprecated, with this message
  std::map<std::string, std::vector<std::string>> annotations = {};
  bool changed = false;              // set on the command line during this run
  std::shared_ptr<FlagValue> value;  // the typed value (never null once defined)
  CompletionFunc completion = {};    // value completion, may be empty

  // The value's type name ("string", "bool", ...).
  std::string Type() const { return value->Type(); }
  // True when the default is the type's zero value ("", "false", "0").
  bool DefaultIsZeroValue() const;
};

}  // namespace cli
