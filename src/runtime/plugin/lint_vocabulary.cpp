// Decoding and matching the command-language vocabulary.
#include "runtime/plugin/lint_vocabulary.hpp"

#include "base/yaml.hpp"

namespace runtime::lint {
namespace {

// The list under `key`; an absent key or a null value gives an empty list.
base::Result<std::vector<std::string>> stringList(const YAML::Node& doc, const char* key) {
  std::vector<std::string> out;
  try {
    const YAML::Node list = doc[key];
    if (!list || list.IsNull()) return out;
    if (!list.IsSequence()) return base::Fail(std::string("key \"") + key + "\" is not a list");
    for (const auto& item : list) {
      if (!item.IsScalar()) {
        return base::Fail(std::string("key \"") + key + "\" holds an entry that is not a string");
      }
      out.push_back(item.Scalar());
    }
  } catch (const YAML::Exception& e) {
    return base::Fail(e.what());
  }
  return out;
}

}  // namespace

base::Result<yolariTerms> decodeTerms(std::string_view text) {
  auto doc = base::ParseYaml(text);
  if (!doc) return base::Fail(doc.error());
  if (!doc->IsNull() && !doc->IsMap()) return base::Fail("vocabulary is not a mapping");
  yolariTerms terms;
  const std::pair<const char*, std::vector<std::string>*> fields[] = {
      {"nouns", &terms.Nouns},
      {"verbs", &terms.Verbs},
      {"global-flags", &terms.GlobalFlags},
      {"command-flags", &terms.CmdFlags},
  };
  for (const auto& [key, field] : fields) {
    auto list = stringList(*doc, key);
    if (!list) return base::Fail(list.error());
    *field = std::move(*list);
  }
  return terms;
}

bool contains(const std::vector<std::string>& list, std::string_view word) {
  for (const auto& entry : list) {
    if (entry == word) return true;
  }
  return false;
}

std::string rawUse(std::string_view use) {
  const auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  std::size_t start = 0;
  while (start < use.size() && isSpace(use[start])) ++start;
  std::size_t end = start;
  while (end < use.size() && !isSpace(use[end])) ++end;
  return std::string(use.substr(start, end - start));
}

}  // namespace runtime::lint
