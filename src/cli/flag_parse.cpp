// Command-line parsing of a flag set, POSIX/GNU style.
#include <ostream>

#include "cli/flag_set.hpp"
#include "cli/text.hpp"

namespace cli {
namespace {

std::string quoteChar(char c) { return std::string("'") + c + "'"; }

void warnDeprecated(const Flag& flag, std::ostream* warnings) {
  // Without a stream the notice is dropped and parsing goes on as usual.
  if (warnings != nullptr && !flag.deprecated.empty()) {
    *warnings << "Flag --" << flag.name << " has been deprecated, " << flag.deprecated << "\n";
  }
}

}  // namespace

base::Error FlagSet::Parse(const std::vector<std::string>& args, std::ostream* warnings) {
  // Only the positional arguments are reset. Flag values and their changed marks carry over from
  // an earlier parse.
  args_.clear();
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i++];
    // An empty word and a lone "-" are positional, since neither can name a flag.
    if (s.size() < 2 || s[0] != '-') {
      args_.push_back(s);
      continue;
    }
    if (s == "--") {
      // `i` already points past "--", so the remaining words are copied unexamined, even those
      // starting with a dash.
      args_.insert(args_.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (s[1] == '-') {
      std::string_view body = std::string_view(s).substr(2);
      if (body.empty() || body[0] == '-' || body[0] == '=') {
        return base::Error("bad flag syntax: " + s);
      }
      // Only the first "=" splits, so "--set=a=b" gives the name "set" and the value "a=b".
      std::size_t eq = body.find('=');
      std::string name(body.substr(0, eq));
      Flag* flag = Lookup(name);
      if (flag == nullptr) return base::Error("unknown flag: --" + name);
      std::string value;
      if (eq != std::string_view::npos) {
        value = std::string(body.substr(eq + 1));
      } else if (!flag->noOptDefValue.empty()) {
        // This comes before taking the next word: "--all false" sets a boolean to true and leaves
        // "false" positional.
        value = flag->noOptDefValue;
      } else if (i < args.size()) {
        // The next word is taken whatever it looks like, so "--name --all" stores "--all" when
        // name needs a value.
        value = args[i++];
      } else {
        return base::Error("flag needs an argument: " + s);
      }
      warnDeprecated(*flag, warnings);
      // The first failure ends parsing, but flags set before it keep their new values.
      if (base::Error err = Set(flag->name, value)) return err;
      continue;
    }
    // One or more shorthands: -abc, -n value, -nvalue, -n=value.
    std::string_view shorthands = std::string_view(s).substr(1);
    // Each pass handles one letter. With a and b boolean and n taking a value, "-abn5" sets a,
    // then b, then gives n the value "5".
    while (!shorthands.empty()) {
      char c = shorthands[0];
      Flag* flag = ShorthandLookup(c);
      if (flag == nullptr) {
        return base::Error("unknown shorthand flag: " + quoteChar(c) + " in -" +
                           std::string(shorthands));
      }
      std::string value;
      std::string_view next = shorthands.substr(1);
      if (shorthands.size() > 2 && shorthands[1] == '=') {
        value = std::string(shorthands.substr(2));
        // The value used up the rest of the word, so clearing `next` ends the loop.
        next = {};
      } else if (!flag->noOptDefValue.empty()) {
        value = flag->noOptDefValue;
      } else if (shorthands.size() > 1) {
        value = std::string(shorthands.substr(1));
        next = {};
      } else if (i < args.size()) {
        value = args[i++];
      } else {
        return base::Error("flag needs an argument: " + quoteChar(c) + " in -" +
                           std::string(shorthands));
      }
      warnDeprecated(*flag, warnings);
      if (base::Error err = Set(flag->name, value)) return err;
      shorthands = next;
    }
  }
  return {};
}

}  // namespace cli
