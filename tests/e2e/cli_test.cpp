// The built executable's standard commands, run as the parent CLI would run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

// The bare call and --help must both print this. Only get is listed, although the tests below also
// run describe, version, info, lint, post-install and generate-docs. The name column is 13 wide,
// the length of generate-docs, so get is followed by 11 blanks.
constexpr const char* kRootHelp =
    "discover krelso supervisor namespaces you have access to\n"
    "\n"
    "Usage:\n"
    "  zarn namespaces [command]\n"
    "\n"
    "Available Commands:\n"
    "  get           Get namespaces for a Krelso Supervisor\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for namespaces\n"
    "\n"
    "Use \"zarn namespaces [command] --help\" for more information about a command.\n";

// Shared by the help of get and by its error output, which adds one more newline. The lines of the
// example that hold only blanks or a tab are compared too.
constexpr const char* kGetUsage =
    "Usage:\n"
    "  zarn namespaces get [flags]\n"
    "\n"
    "Examples:\n"
    "  \n"
    "\tzarn namespaces get\n"
    "\t\n"
    "\n"
    "Flags:\n"
    "      --dry-run         Show what would change in the kubeconfig without writing it\n"
    "  -h, --help            help for get\n"
    "  -o, --output string   Output format (yaml|json|table)\n"
    "      --reconcile       Also remove this context's kubeconfig contexts for namespaces no "
    "longer listed\n"
    "  -v, --verbose int32   Number for the log level verbosity(0-9) (default 3)\n";

// Runs the built program in a controlled environment. run and runToFullDisk only build the
// argument list and leave the environment, work directory and time limit to runArgv. The test
// framework creates a new fixture for each test, so each gets its own home directory.
class Executable : public ::testing::Test {
 protected:
  support::TempDir home;

  support::ProcessResult run(std::vector<std::string> args, std::string workDir = "") {
    // args is a copy, so putting the program in front does not change the caller's list.
    args.insert(args.begin(), NAMESPACES_BIN);
    return runArgv(std::move(args), std::move(workDir));
  }

  // Runs the executable with `args` and its standard output sent to /dev/full.
  support::ProcessResult runToFullDisk(std::vector<std::string> args) {
    // With sh -c the first word after the script becomes $0 and the rest become $@, so the
    // arguments reach the program without being split again. exec replaces the shell, so the exit
    // code is the program's own. Writes to /dev/full fail as if the disk were full.
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", NAMESPACES_BIN});
    return runArgv(std::move(args), "");
  }

  support::ProcessResult runArgv(std::vector<std::string> args, std::string workDir) {
    support::ProcessOptions options;
    // Entries with std::nullopt carry no value, which differs from an empty one. The tests expect
    // a user without configuration, so settings inherited from the calling shell could change the
    // results.
    options.env = {{"HOME", home.Path().string()},
                   {"NO_COLOR", "1"},
                   {"ZARN_CONFIG", std::nullopt},
                   {"ZARN_CLI_LOG_LEVEL", std::nullopt},
                   {"ZARN_CLI_INVOKED_GROUP", std::nullopt},
                   {"ZARN_CLI_INVOKED_COMMAND", std::nullopt},
                   {"ZARN_CLI_COMMAND_MAPPED_FROM", std::nullopt},
                   {"KUBECONFIG", std::nullopt}};
    // Relative paths then resolve below the temporary home, which the test of the default docs
    // directory depends on.
    options.workDir = workDir.empty() ? home.Path().string() : workDir;
    options.timeoutSeconds = 30;
    return support::RunProcess(args, options);
  }
};

TEST_F(Executable, RootAndGetHelp) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--help"}}) {
    auto result = run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kRootHelp);
    EXPECT_EQ(result.err, "");
  }
  for (const auto& args :
       {std::vector<std::string>{"get", "--help"}, std::vector<std::string>{"help", "get"}}) {
    // Both of these lists have a first element; the loop above includes an empty list and so sets
    // no trace.
    SCOPED_TRACE(args[0]);
    auto result = run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string("Get namespaces for a Krelso Supervisor\n\n") + kGetUsage);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(Executable, StandardCommandsReportThePlugin) {
  auto describe = run({"describe", "ignored"});
  EXPECT_EQ(describe.exitCode, 0);
  EXPECT_EQ(describe.out, "discover krelso supervisor namespaces you have access to\n");

  auto version = run({"version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("v")) << version.out;
  // One newline in all, which the substr below drops as the last character to get the bare
  // version.
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);

  auto info = run({"info"});
  EXPECT_EQ(info.exitCode, 0);
  // The build identifier and the runtime version are not known here, so the JSON is checked in
  // three pieces: its start, which must repeat the version printed above, a middle part and its
  // end.
  const std::string head =
      R"({"name":"namespaces","description":"discover krelso supervisor namespaces you have )"
      R"(access to","version":")" +
      version.out.substr(0, version.out.size() - 1) + R"(","buildSHA":")";
  EXPECT_TRUE(info.out.starts_with(head)) << info.out;
  EXPECT_NE(info.out.find(R"(","digest":"","group":"Manage","docURL":"","completionType":0,)"
                          R"("pluginRuntimeVersion":")"),
            std::string::npos)
      << info.out;
  EXPECT_TRUE(info.out.ends_with(R"(","binaryArch":"amd64"})"
                                 "\n"))
      << info.out;

  for (const char* quiet : {"post-install", "lint"}) {
    SCOPED_TRACE(quiet);
    auto result = run({quiet});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out + result.err, "");
  }
}

TEST_F(Executable, OutputLostToAFullDiskFailsEveryCommand) {
  // Output this short may sit in a buffer until it is flushed, so the program has to notice a
  // failed flush as well before it picks its exit code.
  for (const char* command : {"version", "describe", "info", "--help"}) {
    SCOPED_TRACE(command);
    auto result = runToFullDisk({command});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Error: write /dev/stdout: no space left on device\n");
  }
}

TEST_F(Executable, GenerateDocsWritesThePluginsDocuments) {
  support::TempDir docs;
  auto result = run({"generate-docs", "-d", docs.Path().string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(docs.Path())) {
    files.push_back(e.path().filename().string());
  }
  // Directory order is undefined. Once sorted, zarn.md comes first because '.' is 0x2e and '_' is
  // 0x5f.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"zarn.md", "zarn_namespaces.md", "zarn_namespaces_get.md"}));
  // The example block opens with an empty line, where the terminal help has two blanks.
  EXPECT_EQ(support::ReadAll(docs / "zarn_namespaces_get.md"),
            "## zarn namespaces get\n"
            "\n"
            "Get namespaces for a Krelso Supervisor\n"
            "\n"
            "### Synopsis\n"
            "\n"
            "Get namespaces for a Krelso Supervisor\n"
            "\n"
            "```\n"
            "zarn namespaces get [flags]\n"
            "```\n"
            "\n"
            "### Examples\n"
            "\n"
            "```\n"
            "\n"
            "\tzarn namespaces get\n"
            "\t\n"
            "```\n"
            "\n"
            "### Options\n"
            "\n"
            "```\n"
            "      --dry-run         Show what would change in the kubeconfig without writing "
            "it\n"
            "  -h, --help            help for get\n"
            "  -o, --output string   Output format (yaml|json|table)\n"
            "      --reconcile       Also remove this context's kubeconfig contexts for "
            "namespaces no longer listed\n"
            "  -v, --verbose int32   Number for the log level verbosity(0-9) (default 3)\n"
            "```\n"
            "\n"
            "### SEE ALSO\n"
            "\n"
            "* [zarn namespaces](zarn_namespaces.md)\t - discover krelso supervisor namespaces "
            "you have access to\n"
            "\n");
}

TEST_F(Executable, GenerateDocsDirectoryErrors) {
  const std::string message =
      "make sure directory exists or provide docs output directory as input value to "
      "'--docs-dir' flag";
  auto missing = run({"generate-docs"});  // docs/cli/commands below HOME does not exist
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(
      missing.err.starts_with("Error: error reading docs output directory "
                              "'docs/cli/commands', " +
                              message +
                              ": stat docs/cli/commands: No such file or directory\n"
                              "Usage:\n  zarn namespaces generate-docs [flags]\n"))
      << missing.err;

  // This path exists but is not a directory, so there is no failed stat to report and the usage
  // follows the message directly.
  const auto file = home.Write("file.md", "x");
  auto notDir = run({"generate-docs", "-d", file.string()});
  EXPECT_EQ(notDir.exitCode, 1);
  EXPECT_TRUE(notDir.err.starts_with("Error: error reading docs output directory '" +
                                     file.string() + "', " + message + "\nUsage:\n"))
      << notDir.err;
  EXPECT_EQ(missing.out + notDir.out, "");
}

TEST_F(Executable, GetRejectsUnknownOutputFormats) {
  // JSON is refused although json is allowed, so the match is case sensitive. The home has no
  // configuration, which alone makes get fail, so the format must be checked before that.
  for (const char* format : {"xml", "JSON"}) {
    SCOPED_TRACE(format);
    auto result = run({"get", "-o", format});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("Error: unable to match a printer suitable for the output "
                                      "format \"") +
                              format + "\", allowed formats are: yaml, json, table\n" + kGetUsage +
                              "\n");
  }
}

TEST_F(Executable, GetIgnoresPositionalArguments) {
  auto plain = run({"get"});
  // Comparing with the plain call shows that the extra words change nothing, without fixing the
  // whole error text here.
  auto withArgs = run({"get", "some", "words"});
  EXPECT_EQ(plain.exitCode, 1);  // no configuration: neither context type is active
  EXPECT_TRUE(plain.err.starts_with("Error: ")) << plain.err;
  EXPECT_NE(plain.err.find("orbal"), std::string::npos) << plain.err;
  EXPECT_EQ(withArgs.exitCode, plain.exitCode);
  EXPECT_EQ(withArgs.out, plain.out);
  EXPECT_EQ(withArgs.err, plain.err);
}

}  // namespace
