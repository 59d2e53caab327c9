/*
 * Builds the plugin's root command and its hidden subcommands. Names, help texts and the output of
 * `describe` and `version` are taken from the descriptor at construction, while `info` and
 * `post-install` capture the shared pointer and look at the descriptor when they run. newRootCmd
 * attaches `describe`, `version` and `info`; `post-install` is only built here, and attaching it
 * is left to the caller.
 */
#include "runtime/plugin/root_command.hpp"

#include "base/build_info.hpp"
#include "runtime/output/colorizer.hpp"
#include "runtime/output/text_helpers.hpp"
#include "runtime/plugin/command_map.hpp"
#include "runtime/plugin/help.hpp"
#include "runtime/plugin/plugin_info.hpp"

namespace runtime {

const std::map<std::string, cli::TemplateFunc>& templateFuncs() {
  using StringFn = std::function<std::string(const std::string&)>;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid. The wrappers spell out each signature because the entries differ: `rpad` also takes an
  // int and `beginsWith` returns a bool.
  static const std::map<std::string, cli::TemplateFunc> table = {
      {"printHelp", std::function<std::string(const cli::Command&)>(printHelp)},
      {"rpad", std::function<std::string(const std::string&, int)>(Rpad)},
      {"bold", StringFn(Bold)},
      {"underline", StringFn(Underline)},
      {"trimTrailingWhitespaces", StringFn(TrimRightSpace)},
      {"beginsWith", std::function<bool(const std::string&, const std::string&)>(BeginsWith)},
  };
  return table;
}

std::string getPluginInvokedAs(const PluginDescriptor& descriptor) {
  std::string invokedAs = descriptor.Name;
  for (const CommandMapEntry& entry : descriptor.CommandMap) {
    // The loop goes on after a match, so a later entry wins: destinations `a` and then `b`, both
    // with an empty source, give `b`. An empty destination is taken too and replaces the name.
    if (entry.SourceCommandPath.empty()) invokedAs = entry.DestinationCommandPath;
  }
  return invokedAs;
}

std::unique_ptr<cli::Command> newRootCmd(const DescriptorRef& descriptor) {
  auto root = cli::Command::New({
      .use = descriptor->Name,
      .aliases = descriptor->Aliases,
      .shortHelp = descriptor->Description,
      .annotations = cli::Annotations{{std::string(cli::kCommandDisplayNameAnnotation),
                                       getPluginInvokedAs(*descriptor)}},
      .usageTemplate = "{{ printHelp . }}",
      .disableAutoGenTag = true,
      .completionOptions = {.hiddenDefaultCmd = true},
  });
  // The usage template above calls printHelp by name, and this table is what supplies it.
  cli::AddTemplateFuncs(templateFuncs());
  // Filled with push_back because a braced list would have to copy its elements, and a unique_ptr
  // can only be moved.
  std::vector<std::unique_ptr<cli::Command>> children;
  children.push_back(newDescribeCmd(descriptor->Description));
  children.push_back(newVersionCmd(descriptor->Version));
  children.push_back(newInfoCmd(descriptor));
  root->AddCommands(std::move(children));
  return root;
}

namespace {

// A hidden command that prints `text` and a newline.
std::unique_ptr<cli::Command> printingCmd(std::string use, std::string shortHelp,
                                          std::string text) {
  return cli::Command::New({
      .use = std::move(use),
      .shortHelp = std::move(shortHelp),
      .hidden = true,
      .run =
          [text = std::move(text)](cli::Command& cmd, const std::vector<std::string>&) {
            // The closure owns its text, so a descriptor changed after construction does not alter
            // what is printed.
            cmd.OutOrStdout() << text << '\n';
            return base::Error();
          },
  });
}

}  // namespace

std::unique_ptr<cli::Command> newDescribeCmd(std::string description) {
  return printingCmd("describe", "Describes the plugin", std::move(description));
}

std::unique_ptr<cli::Command> newVersionCmd(std::string version) {
  return printingCmd("version", "Version the plugin", std::move(version));
}

std::unique_ptr<cli::Command> newInfoCmd(const DescriptorRef& descriptor) {
  return cli::Command::New({
      .use = "info",
      .shortHelp = "Plugin info",
      .hidden = true,
      .run = [descriptor](cli::Command& cmd, const std::vector<std::string>&) -> base::Error {
        // Must come before the document is built: it works on the shared descriptor itself, and
        // `*descriptor` is copied only afterwards, so the copy includes the updated command map.
        updateCommandLevelMapEntries(cmd, descriptor.get());
        cmd.OutOrStdout() << encodePluginInfo({.descriptor = *descriptor,
                                               .pluginRuntimeVersion = getPluginRuntimeVersion(),
                                               .binaryArch = base::build::kBinaryArch})
                          << '\n';
        return {};
      },
  });
}

std::unique_ptr<cli::Command> newPostInstallCmd(const DescriptorRef& descriptor) {
  const std::string help = "Run post install configuration for a plugin";
  return cli::Command::New({
      .use = "post-install",
      .shortHelp = help,
      .longHelp = help,
      .hidden = true,
      .run =
          [descriptor](cli::Command&, const std::vector<std::string>&) {
            // The hook is looked up at run time, so one set after this command was built still
            // runs. With no hook the command succeeds and does nothing.
            return descriptor->PostInstallHook ? descriptor->PostInstallHook() : base::Error();
          },
      .silenceUsage = true,
  });
}

}  // namespace runtime
