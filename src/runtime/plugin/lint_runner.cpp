/*
 * Runs the lint checks and reports what they find. `lintHandler` builds a runner from the decoded
 * vocabulary, lets it initialise and execute each check in turn, and prints the merged findings
 * only when there are some. The command then ends with an error, so a caller can tell a failed
 * lint from a passed one.
 */
#include <array>
#include <iostream>

#include "runtime/output/output_writer.hpp"
#include "runtime/plugin/lint.hpp"

namespace runtime::lint {
namespace {

// The fixed list of checks, long-lived and re-initialised at every run.
const std::array<commandLint*, 2>& checks() {
  // Function-local statics live until the program ends, so the raw pointers in the list stay
  // valid.
  static PLQTerms terms;
  static PLQFlags flags;
  static const std::array<commandLint*, 2> list = {&terms, &flags};
  return list;
}

base::Error lintHandler(cli::Command& cmd, const std::vector<std::string>&) {
  auto runner = NewCommandLinter(cmd);
  if (!runner) return runner.error();
  if ((*runner)->Run()) return {};
  (*runner)->Output();
  return base::Error("linting of the command tree failed: see the findings above");
}

}  // namespace

base::Result<yolariTerms> loadPluginWords(cli::Command& lintCmd) {
  auto terms = decodeTerms(pluginWordsText());
  if (!terms) {
    // The message is printed here and the error is also returned, so `NewCommandLinter` and
    // `lintHandler` just pass it on.
    lintCmd.OutOrStderr() << "Unmarshal: " << terms.error().Message();
    return base::Fail(terms.error());
  }
  return terms;
}

base::Result<std::unique_ptr<CommandLintRunner>> NewCommandLinter(cli::Command& lintCmd) {
  auto terms = loadPluginWords(lintCmd);
  if (!terms) return base::Fail(terms.error());
  return std::make_unique<CommandLintRunner>(std::move(*terms), &lintCmd);
}

// `config_` points at this object's own `terms_`, so a copied or moved runner would still refer to
// the old one's vocabulary. `terms_` is declared first and is therefore filled before its address
// is used.
CommandLintRunner::CommandLintRunner(yolariTerms terms, cli::Command* lintCmd)
    : terms_(std::move(terms)), config_{.cliTerms = &terms_, .cmd = lintCmd} {}

bool CommandLintRunner::Run() {
  bool clean = true;
  for (commandLint* check : checks()) {
    check->Init(config_);
    std::optional<Results> found = check->Execute();
    // A check that is switched off leaves the result as it is, just like one that finds nothing.
    if (!found) continue;
    for (auto& [key, messages] : *found) {
      // Both checks may use the same use line as key; messages are appended, so term findings
      // stand before flag findings.
      auto& merged = results_[key];
      merged.insert(merged.end(), messages.begin(), messages.end());
      clean = false;
    }
  }
  return clean;
}

void CommandLintRunner::Output() {
  auto writer =
      NewOutputWriterWithOptions(config_.cmd->OutOrStdout(), kOutputTable, {}, {"command", "lint"});
  // Each message becomes its own row with the use line repeated: two findings for one command give
  // two rows.
  for (const auto& [key, messages] : results_) {
    for (const auto& message : messages) writer->AddRow({Value(key), Value(message)});
  }
  writer->Render();
  std::cout << "---\n" << std::flush;
}

std::unique_ptr<cli::Command> newLintCmd() {
  return cli::Command::New({
      .use = "lint",
      .shortHelp = "Lint the command structure of this plugin",
      .longHelp = "Lint this command's full flag and cmd tree. The cmd or flag will be skipped "
                  "when annotated with 'no-lint'",
      .hidden = true,
      .run = lintHandler,
      .silenceUsage = true,
  });
}

}  // namespace runtime::lint
