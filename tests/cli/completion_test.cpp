/*
 * Tests shell completion from both ends. The first tests send `__complete` requests through a
 * small command tree and compare the candidates, the directive number and the error stream. The
 * rest generate scripts from the same tree and hand them to bash, zsh and fish, which must
 * therefore be installed. For those runs a stub program named `app` stands first on PATH; it saves
 * the arguments it was called with and gives a fixed answer, so a test sees both what a script
 * asks and what it does with the reply.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cli/completion.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "test_tree.hpp"

namespace {

using clitest::Tree;
using Strings = std::vector<std::string>;

// The last argument is the word being completed, and it may be empty: `get -o ""` asks for values
// of -o, while `get -` asks for flag names. In `g -ao t` the alias selects get, -a is a switch,
// and -o is left waiting for its value, so "t" narrows the formats to table.
TEST(Complete, PrintsCandidatesAndDirective) {
  struct Case {
    Strings args;
    std::string out;
    std::string directiveName;
  };
  const Case cases[] = {
      {{"__complete", "c"},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "config\tManage settings\n:4\n",
       "NoFileComp"},
      {{"__completeNoDesc", "con"}, "config\n:4\n", "NoFileComp"},
      {{"__complete", "config", ""},
       "unset\tRemove a setting\nview\tShow settings\n:4\n",
       "NoFileComp"},
      {{"__complete", "get", "--l"}, "--limit\tMost items\n:4\n", "NoFileComp"},
      {{"__complete", "get", "-"},
       "--verbose\tLog level\n-v\tLog level\n--all\tList everything\n-a\tList everything\n"
       "--help\thelp for get\n-h\thelp for get\n--limit\tMost items\n"
       "--output\tOutput format (yaml|json|table)\n-o\tOutput format (yaml|json|table)\n"
       "--tags\tTags to match\n-t\tTags to match\n:4\n",
       "NoFileComp"},
      {{"__complete", "get", "--all", "--a"}, ":4\n", "NoFileComp"},  // already given
      {{"__complete", "get", "-o", ""}, "json\ntable\nyaml\n:4\n", "NoFileComp"},
      {{"__complete", "g", "-ao", "t"}, "table\n:4\n", "NoFileComp"},
      {{"__complete", "get", "--output=y"}, "yaml\n:4\n", "NoFileComp"},
      {{"__complete", "-v", "2", "get", "--output", "j"}, "json\n:4\n", "NoFileComp"},
      {{"__complete", "get", "thing", ""}, ":4\n", "NoFileComp"},
      {{"__complete", "get", "--", "-"}, ":4\n", "NoFileComp"},
      {{"__complete", "help", "g"}, "get\tGet things\n:4\n", "NoFileComp"},
      {{"__complete", "get", "--limit", ""}, ":0\n", "Default"},  // no values registered
      {{"__complete", "nothing", ""}, ":1\n", "Error"},
      {{"__complete", "get", "--bogus", ""}, ":1\n", "Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Tree t;
    // A request that cannot be completed still counts as a successful run: the cases expecting
    // `:1` pass this line too, and the failure shows in the directive.
    ASSERT_FALSE(t.Run(c.args));
    EXPECT_EQ(t.out.str(), c.out);
    // Compared by its end because the error cases print an "Error:" line before the directive.
    EXPECT_TRUE(t.err.str().ends_with("Completion ended with directive: " + c.directiveName + "\n"))
        << t.err.str();
    // Completing must not run any hook, not even the root's persistent one.
    EXPECT_TRUE(t.trace.empty());
  }
}

// The two spellings fail at different points. In `--bogus ""` the flag is an earlier argument and
// fails as an unknown flag; in `--bogus=x` it is part of the word being completed, so looking up
// its values fails with another message.
TEST(Complete, ErrorsAreNamedOnTheErrorStream) {
  Tree t;
  ASSERT_FALSE(t.Run({"__complete", "get", "--bogus", ""}));
  EXPECT_EQ(t.err.str(), "Error: unknown flag: --bogus\nCompletion ended with directive: Error\n");
  Tree u;
  ASSERT_FALSE(u.Run({"__complete", "get", "--bogus=x"}));
  EXPECT_EQ(u.err.str(),
            "Error: subcommand 'get' does not support flag 'bogus'\n"
            "Completion ended with directive: Error\n");
  EXPECT_EQ(u.out.str(), ":1\n");
}

TEST(Complete, ArgumentCompletionOfACommand) {
  Tree t;
  // The two directives are or-ed into one number, printed as 34 on the output and spelled out by
  // name on the error stream. "beta" is missing from the reply because it does not start with "a".
  t.view->completeArgs =
      cli::FixedCompletions({"alpha", "beta"}, cli::kCompNoSpace | cli::kCompKeepOrder);
  ASSERT_FALSE(t.Run({"__complete", "config", "view", "a"}));
  EXPECT_EQ(t.out.str(), "alpha\n:34\n");
  EXPECT_TRUE(t.err.str().ends_with("directive: NoSpace, KeepOrder\n"));
}

// Writes the four scripts for the test tree's program into `dir`.
void writeScripts(const support::TempDir& dir) {
  Tree t;
  std::ostringstream bash, zsh, fish, pwsh;
  cli::GenBashCompletion(*t.root, bash, true);
  cli::GenZshCompletion(*t.root, zsh, true);
  cli::GenFishCompletion(*t.root, fish, true);
  // The last argument turns descriptions on or off. With false the script must call
  // `__completeNoDesc`, which is checked below by text, as PowerShell itself is not started here.
  cli::GenPowerShellCompletion(*t.root, pwsh, false);
  dir.Write("app.bash", bash.str());
  dir.Write("app.zsh", zsh.str());
  dir.Write("app.fish", fish.str());
  dir.Write("app.ps1", pwsh.str());
  EXPECT_NE(pwsh.str().find("__completeNoDesc @rest"), std::string::npos);
}

// The flags -n and --no-execute make a shell parse a script without running it, so neither the
// program nor the stub is needed.
TEST(CompletionScripts, PassTheirShellsSyntaxCheck) {
  support::TempDir dir;
  writeScripts(dir);
  const Strings checks[] = {
      {"bash", "-n", (dir / "app.bash").string()},
      {"zsh", "-n", (dir / "app.zsh").string()},
      {"fish", "--no-execute", (dir / "app.fish").string()},
  };
  for (const auto& argv : checks) {
    SCOPED_TRACE(argv[0]);
    support::ProcessResult r = support::RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

// A stand-in program that records its arguments and answers like `__complete` would.
void writeStub(const support::TempDir& dir) {
  // The stub ends each argument with '|', which keeps empty arguments visible, and writes them to
  // `args` one level above bin. It must be executable, or the shells would not find it through
  // PATH.
  auto path = dir.Write("bin/app",
                        "#!/bin/sh\n"
                        "printf '%s|' \"$@\" > \"$(dirname \"$0\")/../args\"\n"
                        "printf 'json\\tJSON output\\ntable\\tA table\\n:4\\n'\n"
                        "echo 'Completion ended with directive: NoFileComp' >&2\n");
  ::chmod(path.c_str(), 0755);
}

// Imitates a press of Tab by setting the variables bash would fill in. COMP_WORDS counts from 0,
// so COMP_CWORD=3 is the empty word after -o. The script's path arrives as $0.
TEST(CompletionScripts, BashAsksTheProgramAndFillsReplies) {
  support::TempDir dir;
  writeScripts(dir);
  writeStub(dir);
  support::ProcessResult r =
      support::RunProcess({"bash", "-c",
                           "source \"$0\"; COMP_LINE='app get -o '; COMP_POINT=${#COMP_LINE}; "
                           "COMP_WORDS=(app get -o ''); COMP_CWORD=3; __app_complete; printf "
                           "'%s\\n' \"${COMPREPLY[@]}\"",
                           (dir / "app.bash").string()},
                          {.env = {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The stub answers with descriptions, but COMPREPLY must hold the bare values, since bash
  // inserts what it finds there.
  EXPECT_EQ(r.out, "json\ntable\n");
  // Four arguments were passed, the last one empty, hence the doubled '|' at the end. Without that
  // empty word the program would take -o itself for the word to complete.
  EXPECT_EQ(support::ReadAll(dir / "args"), "__complete|get|-o||");
}

// `complete -C` makes fish list the completions of a command line as it would on Tab, so the
// script's registration is tested along with its function. HOME points into the temporary
// directory, away from the user's own.
TEST(CompletionScripts, FishAsksTheProgramAndShowsDescriptions) {
  support::TempDir dir;
  writeScripts(dir);
  writeStub(dir);
  support::ProcessResult r = support::RunProcess(
      {"fish", "--no-config", "-c", "source $argv[1]; complete -C 'app get -o '",
       (dir / "app.fish").string()},
      {.env = {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"},
               {"HOME", dir.Path().string()}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "json\tJSON output\ntable\tA table\n");
  EXPECT_EQ(support::ReadAll(dir / "args"), "__complete|get|-o||");
}

// zsh arrays count from 1, so CURRENT=4 names the same empty word as COMP_CWORD=3 does in bash.
TEST(CompletionScripts, ZshAsksTheProgramAndDescribesCandidates) {
  support::TempDir dir;
  writeScripts(dir);
  writeStub(dir);
  // Outside a completion widget the completion system's functions are stubbed: _describe
  // prints the "value:description" pairs it was given.
  support::ProcessResult r =
      support::RunProcess({"zsh", "-f", "-c",
                           "compdef() { :; }; compset() { :; }; _files() { print files; };"
                           "_describe() { print -rl -- \"${described[@]}\"; };"
                           "source $1; words=(app get -o ''); CURRENT=4; _app",
                           "zsh", (dir / "app.zsh").string()},
                          {.env = {{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "json:JSON output\ntable:A table\n");
  EXPECT_EQ(support::ReadAll(dir / "args"), "__complete|get|-o||");
}

}  // namespace
