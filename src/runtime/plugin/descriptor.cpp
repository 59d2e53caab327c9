/*
 * Checks a plugin descriptor before use and supplies its default install hook. The version check
 * is a small hand-written parser: isSemanticVersion moves one position through the text, and
 * number and identifiers advance it by reference past what they accept. ValidatePlugin does not
 * stop at the first problem but gathers them and returns them joined.
 */
#include "runtime/plugin/descriptor.hpp"

#include <cctype>

#include "base/text_escape.hpp"

namespace runtime {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Consumes a number without leading zero at `pos`; false when there is none.
bool number(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < s.size() && isDigit(s[pos])) ++pos;
  if (pos == start) return false;
  // "0" and "10" pass, "01" does not. `pos` has moved even on failure, so a caller must give up
  // rather than retry from it.
  return !(s[start] == '0' && pos - start > 1);
}

// Consumes dot-separated identifiers at `pos`; numeric ones must have no leading zero when
// `numericRule` holds (pre-release), build identifiers may.
bool identifiers(std::string_view s, std::size_t& pos, bool numericRule) {
  while (true) {
    const std::size_t start = pos;
    bool allDigits = true;
    while (pos < s.size() && isIdentChar(s[pos])) {
      allDigits = allDigits && isDigit(s[pos]);
      ++pos;
    }
    // An empty identifier fails, which rules out "a..b" and a trailing dot.
    if (pos == start) return false;
    // "0" and "01a" pass as pre-release identifiers, "01" fails: only a purely numeric one is held
    // to the rule.
    if (numericRule && allDigits && pos - start > 1 && s[start] == '0') return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      continue;
    }
    return true;
  }
}

}  // namespace

bool isSemanticVersion(std::string_view v) {
  if (v.empty() || v[0] != 'v') return false;
  std::size_t pos = 1;
  if (!number(v, pos)) return false;
  // The short forms "v1" and "v1.2" are accepted, but a suffix needs all three numbers: "v1-rc"
  // fails because "-" is not the expected dot.
  if (pos == v.size()) return true;
  if (v[pos] != '.') return false;
  ++pos;
  if (!number(v, pos)) return false;
  if (pos == v.size()) return true;
  if (v[pos] != '.') return false;
  ++pos;
  if (!number(v, pos)) return false;
  if (pos < v.size() && v[pos] == '-') {
    ++pos;
    if (!identifiers(v, pos, true)) return false;
  }
  if (pos < v.size() && v[pos] == '+') {
    ++pos;
    if (!identifiers(v, pos, false)) return false;
  }
  // Anything left over, such as a trailing space, makes the version invalid.
  return pos == v.size();
}

void ApplyDefaultConfig(PluginDescriptor& descriptor) {
  // The do-nothing default lets the hook be called without a check for an empty one; a hook
  // already set is kept.
  if (!descriptor.PostInstallHook) descriptor.PostInstallHook = [] { return base::Error(); };
}

base::Error ValidatePlugin(const PluginDescriptor& d) {
  // This one name skips every check below, including those for empty fields.
  if (d.Name == "builder") return {};
  const std::string name = base::Quote(d.Name, base::kQuotePrintable);
  std::vector<base::Error> problems;
  if (d.Name.empty()) problems.emplace_back("plugin name cannot be empty");
  if (d.Version.empty()) problems.emplace_back("plugin " + name + ": version cannot be empty");
  // "dev" is the only version accepted outside the pattern. An empty version fails this test as
  // well, so it yields two problems.
  if (!isSemanticVersion(d.Version) && d.Version != "dev") {
    problems.emplace_back("plugin " + name + ": version " +
                          base::Quote(d.Version, base::kQuotePrintable) +
                          " is not a valid semantic version");
  }
  if (d.Description.empty()) {
    problems.emplace_back("plugin " + name + ": description cannot be empty");
  }
  if (d.Group.empty()) problems.emplace_back("plugin " + name + ": group cannot be empty");
  return base::Join(problems);
}

}  // namespace runtime
