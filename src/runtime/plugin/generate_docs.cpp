// The hidden `generate-docs` command: Markdown reference documents for the plugin's commands,
// including copies at the places where the command map shows them.
#include <filesystem>
#include <system_error>

#include "base/text_escape.hpp"
#include "cli/markdown.hpp"
#include "runtime/output/text_helpers.hpp"
#include "runtime/plugin/command_map.hpp"
#include "runtime/plugin/root_command.hpp"

namespace runtime {
namespace {

base::Error checkDocsDir(const std::string& dir) {
  const std::string message = "error reading docs output directory '" + dir +
                              "', make sure directory exists or provide docs output directory as "
                              "input value to '--docs-dir' flag";
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  if (ec) return base::Error(message + ": stat " + dir + ": " + ec.message());
  if (!std::filesystem::is_directory(status)) return base::Error(message);
  return {};
}

// Links inside the documentation tree all begin with the temporary root's name.
std::string linkHandler(const std::string& link) {
  return BeginsWith(link, "zarn") ? link : "zarn_" + link;
}

}  // namespace

std::string& docsDirSetting() {
  static std::string dir = kDefaultDocsDir;
  return dir;
}

cli::Hook getGenDocFn(const DescriptorRef& descriptor) {
  return [descriptor](cli::Command& cmd, const std::vector<std::string>&) -> base::Error {
    std::string& dir = docsDirSetting();
    if (dir.empty()) dir = kDefaultDocsDir;
    if (base::Error err = checkDocsDir(dir)) return err;

    cli::Command* pluginRoot = cmd.Parent();
    if (pluginRoot == nullptr) return base::Error("generate-docs must run below a plugin root");
    auto docRoot = cli::Command::New(
        {.use = "zarn", .shortHelp = "The main ZARN CLI", .disableAutoGenTag = true});
    // A copy of the plugin's tree, so that the plugin's own is left as it was.
    rebuildZarnCommandTree(*docRoot, pluginRoot->Clone(), descriptor.get());
    const base::Error err = cli::GenMarkdownTreeCustom(
        *docRoot, dir, [](const std::string&) { return std::string(); }, linkHandler);
    if (err) {
      return base::Error("error generating docs " +
                         base::Quote(err.Message(), base::kQuotePrintable));
    }
    return {};
  };
}

std::unique_ptr<cli::Command> newGenDocsCmd(const DescriptorRef& descriptor) {
  auto cmd = cli::Command::New({
      .use = "generate-docs",
      .shortHelp = "Generate Markdown reference documents of the CLI for all subcommands",
      .hidden = true,
      .run = getGenDocFn(descriptor),
  });
  cmd->Flags().StringVar(&docsDirSetting(), "docs-dir", "d", kDefaultDocsDir,
                         "destination for docs output");
  return cmd;
}

}  // namespace runtime
