/*
 * Checks the exact usage and help text that a command tree produces. The tests ask a command for
 * its text directly, or execute arguments and read the captured streams; executing also adds the
 * help flag and the help and completion commands, so the two routes list different things. The
 * template tests share a fixture that registers functions first, then set usageTemplate on a
 * command or render a text against one.
 */
#include <gtest/gtest.h>

#include "cli/template.hpp"
#include "test_tree.hpp"

namespace {

using clitest::Tree;

// Nothing is executed here, so no help flag or help command appears. config has no run hook but is
// listed because its children can run; topic has neither, so it becomes an additional topic. That
// list pads full paths: "app a-very-long-hidden-command" has 30 characters, so "app topic" is
// followed by 22 blanks.
TEST(Usage, DefaultLayoutOfRootByteForByte) {
  Tree t;
  auto usage = t.root->UsageString();
  ASSERT_TRUE(usage);
  // The name column is 26 wide: the hidden child's name counts, though it is not listed.
  EXPECT_EQ(*usage,
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  config                     Manage settings\n"
            "  get                        Get things\n"
            "\n"
            "Flags:\n"
            "  -v, --verbose int32   Log level (default 3)\n"
            "\n"
            "Additional help topics:\n"
            "  app topic                      About topics\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
}

TEST(Usage, PaddingShrinksWhenTheLongChildIsDetached) {
  Tree t;
  cli::Command* hidden = nullptr;
  for (cli::Command* c : t.root->Children()) {
    if (c->hidden) hidden = c;
  }
  EXPECT_EQ(t.get->NamePadding(), 26);
  EXPECT_EQ(t.get->CommandPathPadding(), 30);
  // The returned pointer owns the removed node. Of the children left, config is 6 long and its
  // path 10, so both columns stop at the minimum of 11.
  auto detached = t.root->RemoveCommand(hidden);
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(t.get->NamePadding(), 11);
  EXPECT_EQ(t.get->CommandPathPadding(), 11);
  EXPECT_EQ(t.root->NamePadding(), 11);
}

// Flags are sorted by name, and one without a shorthand is indented to line up with the rest.
// Defaults of false or an empty string are not shown, and the blanks that end the long help are
// trimmed.
TEST(Help, RunnableCommandWithAliasesExampleAndFlagsByteForByte) {
  Tree t;
  ASSERT_FALSE(t.Run({"get", "--help"}));
  EXPECT_EQ(t.out.str(),
            "Get things from the store.\n"
            "\n"
            "Usage:\n"
            "  app get [name] [flags]\n"
            "\n"
            "Aliases:\n"
            "  get, g\n"
            "\n"
            "Examples:\n"
            "  app get thing\n"
            "\n"
            "Flags:\n"
            "  -a, --all             List everything\n"
            "  -h, --help            help for get\n"
            "      --limit int32     Most items (default 10)\n"
            "  -o, --output string   Output format (yaml|json|table)\n"
            "  -t, --tags string     Tags to match\n"
            "\n"
            "Global Flags:\n"
            "  -v, --verbose int32   Log level (default 3)\n");
}

TEST(Help, RootListsHelpAndCompletionOnceExecuted) {
  Tree t;
  ASSERT_FALSE(t.Run({"-h"}));
  EXPECT_EQ(t.out.str(),
            "An example app\n"
            "\n"
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  completion                 Generate the autocompletion script for the specified "
            "shell\n"
            "  config                     Manage settings\n"
            "  get                        Get things\n"
            "  help                       Help about any command\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for app\n"
            "  -v, --verbose int32   Log level (default 3)\n"
            "\n"
            "Additional help topics:\n"
            "  app topic                      About topics\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
}

TEST(Help, ShortHelpWhenNoLongAndNoUsageForPlainTopic) {
  Tree t;
  cli::Command* topic = t.root->Children()[3];
  ASSERT_EQ(topic->Name(), "topic");
  auto help = topic->HelpString();
  ASSERT_TRUE(help);
  EXPECT_EQ(*help, "About topics\n\n");
}

// Names pad to the column in code points (the column itself is the longest name in bytes), and
// help text loses trailing Unicode white space, not only ASCII blanks.
TEST(Help, NonAsciiNamesPadAndTextsTrimByCodePoint) {
  // Both commands need a run hook: with neither hook nor children they would be help topics and
  // drop out of the listing.
  const cli::Hook run = [](cli::Command&, const std::vector<std::string>&) {
    return base::Error();
  };
  auto root = cli::Command::New({.use = "app", .shortHelp = "An app"});
  cli::Command* uber = root->AddCommand(cli::Command::New({.use = "\u00fcber",
                                                           .shortHelp = "Umlaut",
                                                           .longHelp = "\u00dcber\u00a0\u2028\n",
                                                           .run = run}));
  root->AddCommand(cli::Command::New({.use = "x", .shortHelp = "X", .run = run}));
  auto usage = root->UsageString();
  ASSERT_TRUE(usage);
  // The column is the minimum of 11 plus one blank, so x gets 11 blanks and the four code points
  // of über get 8; counting its five bytes would give 7.
  EXPECT_NE(usage->find("\n  x           X\n  \u00fcber        Umlaut\n"), std::string::npos)
      << *usage;
  auto help = uber->HelpString();
  ASSERT_TRUE(help);
  EXPECT_EQ(help->substr(0, help->find("Usage:")), "\u00dcber\n\n");
}

TEST(UseLine, FlagsSuffixAndDisplayName) {
  Tree t;
  t.root->annotations =
      cli::Annotations{{std::string(cli::kCommandDisplayNameAnnotation), "zarn ns"}};
  EXPECT_EQ(t.root->CommandPath(), "zarn ns");
  EXPECT_EQ(t.view->CommandPath(), "zarn ns config view");
  // The display name replaces the root's name in paths only; the root's own use line still starts
  // with its use text.
  EXPECT_EQ(t.root->UseLine(), "app [flags]");
  EXPECT_EQ(t.get->UseLine(), "zarn ns get [name] [flags]");
  t.get->disableFlagsInUseLine = true;
  EXPECT_EQ(t.get->UseLine(), "zarn ns get [name]");
  t.get->disableFlagsInUseLine = false;
  t.get->use = "get [flags] [name]";
  EXPECT_EQ(t.get->UseLine(), "zarn ns get [flags] [name]");

  cli::Command bare({.use = "bare x"});
  EXPECT_EQ(bare.UseLine(), "bare x");
  EXPECT_EQ(bare.Name(), "bare");
  // A flag that is hidden does not bring in the [flags] suffix, even though the command now has
  // one.
  bare.Flags().Bool("quiet", "q", false, "Quiet").hidden = true;
  EXPECT_EQ(bare.UseLine(), "bare x");
}

// AddTemplateFuncs is given no tree, so the functions are registered apart from t, and SetUp
// repeats this for each test. testUpper returns its text unchanged; what matters is that it takes
// a string and so cannot accept a command.
class Templates : public ::testing::Test {
 protected:
  void SetUp() override {
    cli::AddTemplateFuncs({
        {"testUsage", std::function<std::string(const cli::Command&)>([](const cli::Command& c) {
           return "usage of " + c.CommandPath() + "\n";
         })},
        {"testUpper",
         std::function<std::string(const std::string&)>([](const std::string& s) { return s; })},
    });
  }
  Tree t;
};

TEST_F(Templates, UsageTemplateIsInheritedAndCallsRegisteredFunctions) {
  t.root->usageTemplate = "{{testUsage .}}--{{ testUsage . }}";
  auto usage = t.view->UsageString();
  ASSERT_TRUE(usage);
  // The dot stands for the command being described, view, not for the root that holds the
  // template.
  EXPECT_EQ(*usage, "usage of app config view\n--usage of app config view\n");
  ASSERT_FALSE(t.Run({"config", "view", "-h"}));
  EXPECT_EQ(t.out.str(), "Show settings\n\n" + *usage);
  t.config->usageTemplate = "group {{ testUsage . }}";
  EXPECT_EQ(*t.view->UsageString(), "group usage of app config view\n");
}

TEST_F(Templates, OtherActionsAreRejectedWholly) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"Usage: {{.UseLine}}",
       "usage template: unsupported action \"{{.UseLine}}\" (only \"{{ function . }}\" is "
       "supported)"},
      {"{{ testUsage }}",
       "usage template: unsupported action \"{{ testUsage }}\" (only \"{{ function . }}\" is "
       "supported)"},
      {"{{ testUsage . | printf }}",
       "usage template: unsupported action \"{{ testUsage . | printf }}\" (only \"{{ function . "
       "}}\" is supported)"},
      {"{{ missing . }}", "usage template: function \"missing\" is not defined"},
      {"{{ testUpper . }}",
       "usage template: function \"testUpper\" cannot be called with a command"},
      {"ok {{ testUsage .", "usage template: unclosed action at byte 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Text before a bad action is not returned either: the last case fails at byte 3, right after
    // "ok ".
    auto got = cli::RenderTemplate(c.text, *t.get);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.error);
  }
}

TEST_F(Templates, BadTemplateFailsHelpWithoutPartialOutput) {
  // The first action is valid and the second is not, so the empty output below shows that
  // rendering finishes before anything is written.
  t.root->usageTemplate = "Usage: {{ testUsage . }} {{ .Flags }}";
  base::Error err = t.Run({"get", "--help"});
  EXPECT_TRUE(err.Message().starts_with("usage template: unsupported action"));
  EXPECT_EQ(t.out.str(), "");
  EXPECT_EQ(t.err.str(), "Error: " + err.Message() + "\n");
}

}  // namespace
