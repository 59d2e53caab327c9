/*
 * Checks the man page that GenManPage writes for the shared test tree. render produces the page
 * from fixed title data and extra sections. One test searches it for headings in order and for
 * escaped text; the other checks the form of the lines and then hands the page to mandoc, if that
 * is installed.
 */
#include "cli/man_page.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "test_tree.hpp"

namespace {

using clitest::Tree;

cli::ManPageInfo smallInfo() {
  return {.date = "2026-01-02",
          .source = "app 1.0",
          .manual = "User Commands",
          .description = {{"", ".hidden dot and a back\\slash"}},
          .sections = {{"ENVIRONMENT", {{"APP_HOME", "Where app keeps its files."}}},
                       {"EXIT STATUS", {{"0", "Success."}, {"1", "Failure."}}},
                       {"BUGS", {{"", "None known."}}}}};
}

std::string render(const cli::Command& root) {
  std::ostringstream out;
  // An EXPECT, because the fatal ASSERT form returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_FALSE(cli::GenManPage(root, out, smallInfo()));
  return out.str();
}

TEST(ManPage, SectionsInOrderWithTheCommandsAsHelpShowsThem) {
  Tree t;
  t.root->longHelp = "App does things.\n\nIn two paragraphs.";
  const std::string page = render(*t.root);
  std::size_t last = 0;
  for (const char* heading :
       {".TH \"APP\" 1 \"2026-01-02\" \"app 1.0\" \"User Commands\"\n",
        ".SH\nNAME\napp \\- An example app\n", ".SH\nSYNOPSIS\n",
        ".SH\nDESCRIPTION\nApp does things.\n.PP\nIn two paragraphs.\n", ".SH\nCOMMANDS\n",
        ".SS\napp config\n", ".SS\napp config view\n", ".SS\napp get\n",
        ".SH\nENVIRONMENT\n.TP\n.B APP_HOME\n", ".SH\nEXIT STATUS\n"}) {
    // Each search starts where the previous heading was found, so a heading that comes too early
    // is reported too.
    std::size_t at = page.find(heading, last);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << heading << "\n" << page;
    last = at;
  }
  // The flag lines as `get --help` lists them, the framework's help flag included.
  EXPECT_NE(page.find(".B Flags:\n.RS 4\n.nf\n"
                      "  \\-a, \\-\\-all             List everything\n"
                      "  \\-h, \\-\\-help            help for get\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("  \\-o, \\-\\-output string   Output format (yaml|json|table)\n"),
            std::string::npos);
  EXPECT_NE(page.find(".B Global Flags:\n.RS 4\n.nf\n  \\-v, \\-\\-verbose int32"),
            std::string::npos);
  // No hidden command, no help topic; texts that roff would read as requests are guarded.
  EXPECT_EQ(page.find("a\\-very\\-long\\-hidden\\-command"), std::string::npos);
  EXPECT_EQ(page.find("app topic"), std::string::npos);
  // The leading dot gets \& in front, which prints nothing, and back\slash becomes back\eslash,
  // where \e prints a backslash.
  EXPECT_NE(page.find("\n\\&.hidden dot and a back\\eslash\n"), std::string::npos);
}

TEST(ManPage, IsPlainShortLinedAndLintClean) {
  Tree t;
  // On one line this would take 30 + 1 + 17 + 1 + 60 = 109 bytes once each é is written as
  // \[u00E9], so it has to be wrapped.
  t.get->longHelp = std::string(30, 'x') + " \xc3\xa9t\xc3\xa9 " + std::string(60, 'y') +
                    " tab\there and trailing  \n\n";
  const std::string page = render(*t.root);
  EXPECT_NE(page.find("\\[u00E9]t\\[u00E9]"), std::string::npos);
  std::istringstream lines(page);
  bool inBlock = false;
  for (std::string line; std::getline(lines, line);) {
    for (char c : line) EXPECT_TRUE(c == '\t' || (c >= 0x20 && c < 0x7f)) << line;
    EXPECT_FALSE(line.ends_with(' ')) << line;
    if (line == ".nf") inBlock = true;
    if (line == ".fi") inBlock = false;
    // Lines between .nf and .fi keep their layout, requests stay whole, and a line without a blank
    // has no place to break, so these are exempt.
    if (!inBlock && !line.starts_with(".") && line.find(' ') != std::string::npos) {
      EXPECT_LT(line.size(), 80u) << line;
    }
  }
  support::TempDir dir;
  const auto file = dir.Path() / "app.1";
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // mandoc reads it.
  std::ofstream(file) << page;
  support::ProcessResult lint = support::RunProcess({"mandoc", "-T", "lint", file.string()});
  if (lint.exitCode == 127) GTEST_SKIP() << "mandoc is not installed (./dev deps installs it)";
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");
}

}  // namespace
