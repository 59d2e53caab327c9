// A small command tree used by the framework's tests, with captured output.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace clitest {

// app (persistent --verbose/-v int32 3)
//   get [name]  aliases g; --output/-o, --all, --limit, --tags; runnable
//   config      not runnable; children view (runnable), unset (runnable)
//   a-very-long-hidden-command  hidden, runnable
//   topic       an additional help topic
struct Tree {
  std::unique_ptr<cli::Command> root;
  cli::Command* get = nullptr;
  cli::Command* config = nullptr;
  cli::Command* view = nullptr;
  std::ostringstream out;
  std::ostringstream err;
  std::int32_t verbose = 0;
  std::string output;
  bool all = false;
  std::int32_t limit = 0;
  std::string tags;
  // Hooks that ran, in order ("persistent:get", "pre:get", "run:get"), and the arguments.
  std::vector<std::string> trace;
  std::vector<std::string> ranArgs;

  Tree();
  // Executes `args` and returns the error.
  base::Error Run(std::vector<std::string> args);
};

inline Tree::Tree() {
  auto recorder = [this](const std::string& kind) {
    return [this, kind](cli::Command& cmd, const std::vector<std::string>& args) {
      trace.push_back(kind + ":" + cmd.Name());
      if (kind == "run") ranArgs = args;
      return base::Error();
    };
  };
  root = cli::Command::New(
      {.use = "app", .shortHelp = "An example app", .persistentPreRun = recorder("persistent")});
  root->SetOut(&out);
  root->SetErr(&err);
  root->PersistentFlags().Int32Var(&verbose, "verbose", "v", 3, "Log level");

  auto getCmd = cli::Command::New({
      .use = "get [name]",
      .aliases = {"g"},
      .shortHelp = "Get things",
      .longHelp = "Get things from the store.  \n",
      .example = "  app get thing",
      .preRun = recorder("pre"),
      .run = recorder("run"),
  });
  getCmd->Flags().StringVar(&output, "output", "o", "", "Output format (yaml|json|table)");
  getCmd->Flags().BoolVar(&all, "all", "a", false, "List everything");
  getCmd->Flags().Int32Var(&limit, "limit", "", 10, "Most items");
  getCmd->Flags().StringVar(&tags, "tags", "t", "", "Tags to match");
  (void)getCmd->RegisterFlagCompletion("output", cli::FixedCompletions({"json", "table", "yaml"}));
  get = root->AddCommand(std::move(getCmd));

  config = root->AddCommand(cli::Command::New({.use = "config", .shortHelp = "Manage settings"}));
  view = config->AddCommand(
      cli::Command::New({.use = "view", .shortHelp = "Show settings", .run = recorder("run")}));
  config->AddCommand(
      cli::Command::New({.use = "unset", .shortHelp = "Remove a setting", .run = recorder("run")}));
  root->AddCommand(cli::Command::New(
      {.use = "a-very-long-hidden-command", .hidden = true, .run = recorder("run")}));
  root->AddCommand(cli::Command::New({.use = "topic", .shortHelp = "About topics"}));
}

inline base::Error Tree::Run(std::vector<std::string> args) {
  root->SetArgs(std::move(args));
  return root->Execute();
}

}  // namespace clitest
