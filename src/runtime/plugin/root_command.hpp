// The plugin's root command and the family's standard hidden subcommands.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "cli/command.hpp"
#include "cli/template.hpp"
#include "runtime/plugin/descriptor.hpp"

namespace runtime {

// Default of `generate-docs --docs-dir`, relative to the working directory.
inline constexpr const char* kDefaultDocsDir = "docs/cli/commands";

// The descriptor is shared: the plugin's hidden `info`, `generate-docs` and `post-install`
// commands keep it alive and see (and, for the first two, make) changes to it when they run.
using DescriptorRef = std::shared_ptr<PluginDescriptor>;

// The process-wide template function table: printHelp, rpad, bold, underline,
// trimTrailingWhitespaces, beginsWith.
const std::map<std::string, cli::TemplateFunc>& templateFuncs();

// The destination of the last command-map entry with an empty source path, else the name.
std::string getPluginInvokedAs(const PluginDescriptor& descriptor);

// The root command: use line, short help and aliases from `descriptor`, display name from
// getPluginInvokedAs, usage template "{{ printHelp . }}", no generated-on stamp, a hidden
// default completion command, and the hidden `describe`, `version` and `info` children.
// Registers the template function table with the framework.
std::unique_ptr<cli::Command> newRootCmd(const DescriptorRef& descriptor);

// Hidden `describe`: prints `description` (taken now) and a newline.
std::unique_ptr<cli::Command> newDescribeCmd(std::string description);
// Hidden `version`: prints `version` (taken now) and a newline.
std::unique_ptr<cli::Command> newVersionCmd(std::string version);
// Hidden `info`: fills the command map from the source commands, then prints the plugin
// information document on one line.
std::unique_ptr<cli::Command> newInfoCmd(const DescriptorRef& descriptor);
// Hidden `post-install`: runs the descriptor's PostInstallHook as it is when the command runs.
std::unique_ptr<cli::Command> newPostInstallCmd(const DescriptorRef& descriptor);
// Hidden `generate-docs` with `--docs-dir`/`-d`: writes the Markdown reference documents.
std::unique_ptr<cli::Command> newGenDocsCmd(const DescriptorRef& descriptor);
// The run hook of `generate-docs`.
cli::Hook getGenDocFn(const DescriptorRef& descriptor);

// The process-wide docs-directory setting bound to `--docs-dir`.
std::string& docsDirSetting();

}  // namespace runtime
