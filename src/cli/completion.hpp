// Shell completion: the hidden `__complete` request command and the completion scripts.
#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "cli/flag.hpp"

namespace cli {

class Command;

// Name of the hidden request command, and its variant without descriptions.
inline constexpr std::string_view kCompleteCmd = "__complete";
inline constexpr std::string_view kCompleteNoDescCmd = "__completeNoDesc";

// Completion scripts for the program named by `root`'s Name(); they call `__complete`
// (`__completeNoDesc` when `withDescriptions` is false).
void GenBashCompletion(const Command& root, std::ostream& out, bool withDescriptions);
void GenZshCompletion(const Command& root, std::ostream& out, bool withDescriptions);
void GenFishCompletion(const Command& root, std::ostream& out, bool withDescriptions);
void GenPowerShellCompletion(const Command& root, std::ostream& out, bool withDescriptions);

// Candidates for `words` (the words after the program name; the last is the word being
// completed, possibly empty), as `__complete` prints them.
Completions Complete(Command& root, const std::vector<std::string>& words, std::ostream& diag);

}  // namespace cli
