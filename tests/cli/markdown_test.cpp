/*
 * Checks the Markdown documents generated from the shared test tree: which files are written, in
 * what order, and their exact text. GenMarkdownTreeCustom takes two callbacks, one whose result
 * opens each file and one that rewrites link targets, and the tests pass neutral ones or ones that
 * record or change what they see. Exact comparisons first turn off the generated stamp, which
 * would add a line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli/markdown.hpp"
#include "support/temp_dir.hpp"
#include "test_tree.hpp"

namespace {

using clitest::Tree;

const cli::FilePrepender kNoPreamble = [](const std::string&) { return std::string(); };
const cli::LinkHandler kSameLink = [](const std::string& link) { return link; };

// Returns a set, because directory iteration has no defined order.
std::set<std::string> filesIn(const std::filesystem::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    out.insert(entry.path().filename().string());
  }
  return out;
}

TEST(Markdown, WritesOneFilePerAvailableCommand) {
  Tree t;
  t.root->disableAutoGenTag = true;
  // Added by hand, since nothing is executed here; without it the absence of a help file would
  // prove nothing.
  t.root->InitDefaultHelpCmd();
  support::TempDir dir;
  ASSERT_FALSE(cli::GenMarkdownTreeCustom(*t.root, dir.Path(), kNoPreamble, kSameLink));
  // No file for the hidden command, the help topic or the help command.
  EXPECT_EQ(filesIn(dir.Path()),
            (std::set<std::string>{"app.md", "app_get.md", "app_config.md", "app_config_view.md",
                                   "app_config_unset.md"}));
}

TEST(Markdown, CommandDocumentByteForByte) {
  Tree t;
  t.root->disableAutoGenTag = true;
  // Hidden, so it must not turn up among the inherited flags of the documents below.
  t.root->PersistentFlags().String("profile", "", "", "A hidden setting").hidden = true;
  support::TempDir dir;
  std::vector<std::string> prepended;
  ASSERT_FALSE(cli::GenMarkdownTreeCustom(
      *t.root, dir.Path(),
      [&](const std::string& file) {
        // Keeps the file name only, as the temporary directory is not known in advance.
        prepended.push_back(std::filesystem::path(file).filename().string());
        return std::string("<!-- preamble -->\n");
      },
      [](const std::string& link) { return "ref/" + link; }));
  // Children first, depth first, in name order; the root last.
  EXPECT_EQ(prepended, (std::vector<std::string>{"app_config_unset.md", "app_config_view.md",
                                                 "app_config.md", "app_get.md", "app.md"}));
  // get has a long help and a run hook, so it gets a synopsis and its use line. The two blanks
  // that end the long help stay, whereas the terminal help trims them. The link handler changes
  // link targets only; the file is still named app_get.md.
  EXPECT_EQ(support::ReadAll(dir / "app_get.md"),
            "<!-- preamble -->\n"
            "## app get\n"
            "\n"
            "Get things\n"
            "\n"
            "### Synopsis\n"
            "\n"
            "Get things from the store.  \n"
            "\n"
            "\n"
            "```\n"
            "app get [name] [flags]\n"
            "```\n"
            "\n"
            "### Examples\n"
            "\n"
            "```\n"
            "  app get thing\n"
            "```\n"
            "\n"
            "### Options\n"
            "\n"
            "```\n"
            "  -a, --all             List everything\n"
            "  -h, --help            help for get\n"
            "      --limit int32     Most items (default 10)\n"
            "  -o, --output string   Output format (yaml|json|table)\n"
            "  -t, --tags string     Tags to match\n"
            "```\n"
            "\n"
            "### Options inherited from parent commands\n"
            "\n"
            "```\n"
            "  -v, --verbose int32   Log level (default 3)\n"
            "```\n"
            "\n"
            "### SEE ALSO\n"
            "\n"
            "* [app](ref/app.md)\t - An example app\n"
            "\n");
  // config has neither a long help nor a run hook, so the synopsis and the use line are left out.
  // Its children follow the parent in the links, sorted by name.
  EXPECT_EQ(support::ReadAll(dir / "app_config.md"),
            "<!-- preamble -->\n"
            "## app config\n"
            "\n"
            "Manage settings\n"
            "\n"
            "### Options\n"
            "\n"
            "```\n"
            "  -h, --help   help for config\n"
            "```\n"
            "\n"
            "### Options inherited from parent commands\n"
            "\n"
            "```\n"
            "  -v, --verbose int32   Log level (default 3)\n"
            "```\n"
            "\n"
            "### SEE ALSO\n"
            "\n"
            "* [app](ref/app.md)\t - An example app\n"
            "* [app config unset](ref/app_config_unset.md)\t - Remove a setting\n"
            "* [app config view](ref/app_config_view.md)\t - Show settings\n"
            "\n");
}

TEST(Markdown, StampUnlessDisabledOnCommandOrAncestor) {
  Tree t;
  std::ostringstream stamped;
  ASSERT_FALSE(cli::GenMarkdownCustom(*t.view, stamped, kSameLink));
  EXPECT_NE(stamped.str().find("\n###### Auto generated on "), std::string::npos);
  // Set on the parent, this also covers view.
  t.config->disableAutoGenTag = true;
  std::ostringstream plain;
  ASSERT_FALSE(cli::GenMarkdownCustom(*t.view, plain, kSameLink));
  EXPECT_EQ(plain.str().find("###### "), std::string::npos);
  EXPECT_TRUE(plain.str().ends_with("* [app config](app_config.md)\t - Manage settings\n\n"));
}

TEST(Markdown, MissingDirectoryFailsNamingTheFile) {
  Tree t;
  support::TempDir dir;
  base::Error err = cli::GenMarkdownTreeCustom(*t.root, dir / "missing", kNoPreamble, kSameLink);
  // The directory is not created, and the first file tried belongs to the first leaf by name:
  // config comes before get, and unset before view.
  EXPECT_EQ(err.Message(), "open " + (dir / "missing" / "app_config_unset.md").string() +
                               ": No such file or directory");
}

}  // namespace
