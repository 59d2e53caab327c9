// Shared helpers of the plugin runtime tests: a plugin built from a descriptor, run in-process
// with captured output.
#pragma once

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/plugin/plugin.hpp"

namespace runtime::testing {

// The descriptor every test starts from.
inline std::shared_ptr<PluginDescriptor> testDescriptor() {
  return std::make_shared<PluginDescriptor>(PluginDescriptor{
      .Name = "namespaces", .Description = "discover", .Version = "v1.2.3", .Group = "Manage"});
}

// A runnable command with a short help and optional use-line arguments.
inline std::unique_ptr<cli::Command> runnable(std::string use, std::string shortHelp = "") {
  return cli::Command::New(
      {.use = std::move(use),
       .shortHelp = std::move(shortHelp),
       .run = [](cli::Command&, const std::vector<std::string>&) { return base::Error(); }});
}

// A plugin for `descriptor` with `commands` added after NewPlugin.
inline std::unique_ptr<Plugin> makePlugin(
    const std::shared_ptr<PluginDescriptor>& descriptor,
    std::vector<std::unique_ptr<cli::Command>> commands = {}) {
  auto plugin = NewPlugin(descriptor);
  EXPECT_TRUE(plugin.has_value()) << (plugin ? "" : plugin.error().Message());
  if (!plugin) return nullptr;
  (*plugin)->AddCommands(std::move(commands));
  return std::move(*plugin);
}

struct RunResult {
  base::Error error;
  std::string out;
  std::string err;
};

// Executes `plugin` with `args`, capturing the command streams.
inline RunResult run(Plugin& plugin, std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  plugin.Cmd->SetOut(&out);
  plugin.Cmd->SetErr(&err);
  plugin.Cmd->SetArgs(std::move(args));
  RunResult result;
  result.error = plugin.Execute();
  result.out = out.str();
  result.err = err.str();
  plugin.Cmd->SetOut(nullptr);
  plugin.Cmd->SetErr(nullptr);
  return result;
}

}  // namespace runtime::testing
