// The hidden `lint` command: checks the plugin's command words and flag names against the
// family's vocabulary and prints what does not conform.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "cli/command.hpp"
#include "runtime/plugin/lint_vocabulary.hpp"

namespace runtime::lint {

// Findings by a command's whole use line, in the order they were added.
using Results = std::map<std::string, std::vector<std::string>>;

// What every check receives.
struct commandLintConfig {
  const yolariTerms* cliTerms = nullptr;  // the decoded vocabulary
  cli::Command* cmd = nullptr;            // the `lint` command; checks work on its parent
};

// One check of the runner.
class commandLint {
 public:
  virtual ~commandLint() = default;
  // Runs the check; nullopt when the check is switched off.
  virtual std::optional<Results> Execute() = 0;
  // Takes what the check needs from `config`.
  virtual void Init(const commandLintConfig& config) = 0;
};

// The terms check: the root's first word is a noun, its direct subcommands' first words are
// nouns or verbs ("lint" and "help" skipped). Off when the root is annotated "no-lint".
class PLQTerms : public commandLint {
 public:
  std::optional<Results> Execute() override;
  void Init(const commandLintConfig& config) override;

 private:
  cli::Command* cmd_ = nullptr;
  std::vector<std::string> nouns_;
  std::vector<std::string> verbs_;
};

// The flags check: local flag names among the command flags, persistent flag names among the
// global flags, through every subcommand that has flags.
class PLQFlags : public commandLint {
 public:
  std::optional<Results> Execute() override;
  void Init(const commandLintConfig& config) override;
  // Checks `cmd` and, through subcommands with flags, its subtree.
  void lint(const cli::Command& cmd);

 private:
  cli::Command* cmd_ = nullptr;
  std::vector<std::string> cmdFlags_;
  std::vector<std::string> globalFlags_;
  Results results_;
};

// Runs the fixed list of checks (terms, then flags) and merges their findings.
class CommandLintRunner {
 public:
  CommandLintRunner(yolariTerms terms, cli::Command* lintCmd);
  // True when no check reported anything.
  bool Run();
  // Prints the merged findings as a COMMAND/LINT table on the lint command's output stream,
  // then "---" on standard output.
  void Output();
  const Results& results() const { return results_; }

 private:
  Results results_;
  yolariTerms terms_;
  commandLintConfig config_;
};

// The vocabulary decoded from the built-in text; on failure prints "Unmarshal: <error>" (no
// newline) to `lintCmd`'s output stream (else standard error) and returns the error.
base::Result<yolariTerms> loadPluginWords(cli::Command& lintCmd);

// A runner for the tree above `lintCmd`, or the vocabulary's decoding error.
base::Result<std::unique_ptr<CommandLintRunner>> NewCommandLinter(cli::Command& lintCmd);

// A new hidden `lint` command node.
std::unique_ptr<cli::Command> newLintCmd();

}  // namespace runtime::lint
