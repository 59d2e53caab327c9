#include "base/yaml.hpp"

#include <string>
#include <vector>

namespace base {

bool YamlNestingExceeds(std::string_view text, int limit) {
  // Block nesting follows indentation: a stack of the indents of open lines, as in an
  // off-side-rule language. Compact sequence entries ("- - x") and flow brackets add levels
  // on top of that. Quoted text, comments and block scalars' contents are mostly skipped;
  // where the scan is unsure it counts the level, which only makes the bound stricter.
  std::vector<size_t> indents;
  int flow = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    if (indent == line.size() || line[indent] == '#') {
      if (end == text.size()) break;
      continue;
    }
    if (flow == 0) {
      while (!indents.empty() && indents.back() >= indent) indents.pop_back();
      indents.push_back(indent);
    }
    int compact = 0;
    size_t i = indent;
    while (i + 1 < line.size() && (line[i] == '-' || line[i] == '?') && line[i + 1] == ' ') {
      ++compact;
      i += 2;
      while (i < line.size() && line[i] == ' ') ++i;
    }
    char quote = 0;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '#' && i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
        break;
      } else if (c == '[' || c == '{') {
        ++flow;
        if (flow + static_cast<int>(indents.size()) + compact > limit) return true;
      } else if ((c == ']' || c == '}') && flow > 0) {
        --flow;
      }
    }
    if (static_cast<int>(indents.size()) + compact + flow > limit) return true;
    if (end == text.size()) break;
  }
  return false;
}

Result<YAML::Node> ParseYaml(std::string_view text) {
  if (YamlNestingExceeds(text, kMaxYamlDepth)) {
    return Fail("document nested deeper than " + std::to_string(kMaxYamlDepth) + " levels");
  }
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    return Fail(e.what());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace base
