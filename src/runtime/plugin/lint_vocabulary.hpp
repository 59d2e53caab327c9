// The command language every plugin of the family is checked against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace runtime::lint {

// The decoded vocabulary.
struct yolariTerms {
  std::vector<std::string> Nouns = {};        // allowed first words of the root and subcommands
  std::vector<std::string> Verbs = {};        // further allowed first words of subcommands
  std::vector<std::string> GlobalFlags = {};  // allowed names of persistent flags
  std::vector<std::string> CmdFlags = {};     // allowed names of local flags
};

// The built-in vocabulary document: "---", then nouns, verbs, global-flags, command-flags.
std::string_view pluginWordsText();

// Decodes a vocabulary document; keys other than the four are ignored. Fails with the YAML
// parser's message, or when a key does not hold a list of strings.
base::Result<yolariTerms> decodeTerms(std::string_view text);

// Whether some entry of `list` equals `word` exactly.
bool contains(const std::vector<std::string>& list, std::string_view word);

// The first white-space-separated word of a use line ("" when it has none).
std::string rawUse(std::string_view use);

}  // namespace runtime::lint
