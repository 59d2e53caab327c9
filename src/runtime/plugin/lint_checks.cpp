/*
 * Checks the words and flag names of the tree above the `lint` command against the vocabulary.
 * `Init` must run before `Execute`, since it picks the parent of the `lint` command as the root
 * and copies the word lists. `PLQTerms` looks at the root and its direct subcommands, while
 * `PLQFlags` descends recursively and gathers its findings in a member.
 */
#include "runtime/plugin/lint.hpp"

namespace runtime::lint {
namespace {

constexpr const char* kNoLint = "no-lint";

bool hasNoLint(const cli::Command& cmd) {
  return cmd.annotations && cmd.annotations->contains(kNoLint);
}

// The framework's help flag is not the plugin's word: it is neither checked nor counted.
bool isFrameworkHelp(const cli::Flag& flag) {
  return flag.annotations.contains(std::string(cli::kDefaultHelpFlagAnnotation));
}

bool hasFlags(const cli::Command& cmd) {
  for (const auto& flag : cmd.Flags().InOrder()) {
    if (!isFrameworkHelp(*flag)) return true;
  }
  return cmd.PersistentFlags().HasFlags();
}

}  // namespace

void PLQTerms::Init(const commandLintConfig& config) {
  cmd_ = config.cmd ? config.cmd->Parent() : nullptr;
  nouns_ = config.cliTerms->Nouns;
  verbs_ = config.cliTerms->Verbs;
}

std::optional<Results> PLQTerms::Execute() {
  Results results;
  // The annotation on the root switches off this check alone; `PLQFlags` does not ask for it.
  if (cmd_ == nullptr || hasNoLint(*cmd_)) return std::nullopt;
  const std::string rootWord = rawUse(cmd_->use);
  if (!contains(nouns_, rootWord)) {
    results[cmd_->use].push_back("unknown top-level term " + rootWord + ", expected standard noun");
  }
  for (const cli::Command* sub : cmd_->Commands()) {
    const std::string word = rawUse(sub->use);
    if (word == "lint" || word == "help") continue;
    if (!contains(nouns_, word) && !contains(verbs_, word)) {
      // Filed under the root's use line, not the subcommand's, so all term findings share one key.
      results[cmd_->use].push_back("unknown subcommand term " + word + ", expected standard term");
    }
  }
  return results;
}

void PLQFlags::Init(const commandLintConfig& config) {
  cmd_ = config.cmd ? config.cmd->Parent() : nullptr;
  cmdFlags_ = config.cliTerms->CmdFlags;
  globalFlags_ = config.cliTerms->GlobalFlags;
  // The object may serve several runs, so findings of an earlier one must be dropped here.
  results_ = {};
}

std::optional<Results> PLQFlags::Execute() {
  if (cmd_ != nullptr) lint(*cmd_);
  return results_;
}

void PLQFlags::lint(const cli::Command& cmd) {
  if (cmd.use == "lint") return;
  for (const cli::Flag* flag : cmd.Flags().Sorted()) {
    // Persistent flags are left to the second loop, which holds them against the global list;
    // without this test they would also be measured against the command flags.
    if (isFrameworkHelp(*flag) || cmd.PersistentFlags().Lookup(flag->name) != nullptr) continue;
    if (flag->annotations.contains(kNoLint)) continue;
    if (contains(cmdFlags_, flag->name)) continue;
    results_[cmd.use].push_back("unexpected flag " + flag->name + ", expected standard flag");
  }
  for (const cli::Flag* flag : cmd.PersistentFlags().Sorted()) {
    if (!contains(globalFlags_, flag->name)) {
      results_[cmd.use].push_back("unexpected global flag " + flag->name +
                                  ", expected standard flag");
    }
  }
  for (const cli::Command* sub : cmd.Commands()) {
    // A subcommand without flags of its own ends the descent, so commands below it are not visited
    // either.
    if (hasFlags(*sub)) lint(*sub);
  }
}

}  // namespace runtime::lint
