// Decoding and matching the command-language vocabulary.
#include "runtime/plugin/lint_vocabulary.hpp"

#include <algorithm>

#include "base/yaml_doc.hpp"

namespace runtime::lint {
namespace {

// The list under `key`; an absent key or a null value gives an empty list.
base::Result<std::vector<std::string>> stringList(base::YamlRef doc, const char* key) {
  std::vector<std::string> out;
  const base::YamlRef list = doc.Get(key);
  // A missing list is no error here, but an empty one matches nothing, so the checks would then
  // report each word they look up in it.
  if (!list.IsDefined() || list.IsNull()) return out;
  if (!list.IsSequence()) return base::Fail(std::string("key \"") + key + "\" is not a list");
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list.Item(i).IsScalar()) {
      return base::Fail(std::string("key \"") + key + "\" holds an entry that is not a string");
    }
    out.push_back(list.Item(i).Scalar());
  }
  return out;
}

}  // namespace

base::Result<yolariTerms> decodeTerms(std::string_view text) {
  auto doc = base::YamlDoc::Parse(text);
  if (!doc) return base::Fail(doc.error());
  const base::YamlRef root = doc->Root();
  // An undefined or null root is let through; only a root with content of another kind is refused.
  if (root.IsDefined() && !root.IsNull() && !root.IsMap()) {
    return base::Fail("vocabulary is not a mapping");
  }
  yolariTerms terms;
  // Pairs each key with the member it fills, so a further list needs only a new row here and a
  // member in `yolariTerms`.
  const std::pair<const char*, std::vector<std::string>*> fields[] = {
      {"nouns", &terms.Nouns},
      {"verbs", &terms.Verbs},
      {"global-flags", &terms.GlobalFlags},
      {"command-flags", &terms.CmdFlags},
  };
  for (const auto& [key, field] : fields) {
    auto list = stringList(root, key);
    // The first bad list ends the decoding, and the lists already read are discarded with `terms`.
    if (!list) return base::Fail(list.error());
    *field = std::move(*list);
  }
  return terms;
}

// Compares whole words with case: "Get" does not match "get".
bool contains(const std::vector<std::string>& list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

std::string rawUse(std::string_view use) {
  const auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  std::size_t start = 0;
  while (start < use.size() && isSpace(use[start])) ++start;
  // For "  create NAME", `start` stops at 2 and `end` at 8, which gives "create". Blank input
  // leaves both at the end of the text and so gives an empty word.
  std::size_t end = start;
  while (end < use.size() && !isSpace(use[end])) ++end;
  return std::string(use.substr(start, end - start));
}

}  // namespace runtime::lint
