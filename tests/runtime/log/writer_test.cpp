/*
 * Checks where the writer sends one entry and what it does when a destination fails. Write serves
 * the audit log first, then the log file, then the console, and a failure at one step ends the
 * process before the next. Quiet mode, the enabled flag and the timestamp setting affect the
 * console, while the files get header and message regardless. Tests that end the process or change
 * process-wide state run in a child and are judged by its exit code, its output and the files left
 * behind.
 */
#include "runtime/log/writer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// Returns 0 when the path cannot be read, which fails the comparisons with 0600, 0700 or 0755. The
// mask drops the file type and keeps the permission bits.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// A fresh writer whose console goes to two string streams.
struct CapturedWriter {
  CapturedWriter() {
    writer->SetStdout(&out);
    writer->SetStderr(&err);
  }
  std::unique_ptr<Writer> writer = NewWriter();
  std::ostringstream out;
  std::ostringstream err;
};

TEST(LogWriter, ConsoleFollowsTheDecisionTable) {
  struct Case {
    bool quiet;
    bool enabled;
    std::string type;
    bool timestamp;
    std::string wantOut;
    std::string wantErr;
  };
  // Quiet mode wins over everything, then a disabled entry is dropped. After that the exact type
  // OUTPUT goes to standard output without the header, and other types go to standard error, with
  // the header if timestamps are on.
  const Case cases[] = {
      {true, true, "INFO", false, "", ""},
      {true, true, "OUTPUT", true, "", ""},
      {false, false, "ERROR", true, "", ""},
      {false, false, "OUTPUT", false, "", ""},
      {false, true, "OUTPUT", false, "msg\n", ""},
      {false, true, "OUTPUT", true, "msg\n", ""},
      {false, true, "INFO", false, "", "msg\n"},
      {false, true, "output", false, "", "msg\n"},
      {false, true, "WARN", true, "", "2025-03-07T14:05:09Z msg\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "quiet=" << c.quiet << " enabled=" << c.enabled
                                      << " type=" << c.type << " ts=" << c.timestamp);
    CapturedWriter w;
    w.writer->QuietMode(c.quiet);
    w.writer->ShowTimestamp(c.timestamp);
    auto n = w.writer->Write("2025-03-07T14:05:09Z ", "msg\n", c.enabled, 0, c.type);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(w.out.str(), c.wantOut);
    EXPECT_EQ(w.err.str(), c.wantErr);
    // The count is the payload's length, whether or not it was shown.
    const bool full = c.timestamp && c.type != "OUTPUT";
    // The header has 21 characters and the message 4, so a full payload counts 25. The disabled
    // ERROR row expects 25 as well, although nothing was printed.
    EXPECT_EQ(*n, full ? std::string("2025-03-07T14:05:09Z msg\n").size() : 4U);
  }
}

TEST(LogWriter, LogFileInNewDirectoriesIsPrivateAndAppended) {
  support::TempDir dir;
  const fs::path file = dir / "a/b/app.log";
  CapturedWriter w;
  w.writer->SetFile(file.string());
  w.writer->QuietMode(true);
  w.writer->Write("H1 ", "first\n", true, 0, "INFO");
  // Disabled, quiet and of type OUTPUT, yet the line reaches the file with its header: none of the
  // console rules apply there.
  w.writer->Write("H2 ", "second\n", false, 4, "OUTPUT");
  EXPECT_EQ(support::ReadAll(file), "H1 first\nH2 second\n");
  EXPECT_EQ(modeOf(file), 0600U);
  EXPECT_EQ(modeOf(dir / "a"), 0700U);
  EXPECT_EQ(modeOf(dir / "a/b"), 0700U);
  EXPECT_EQ(w.out.str() + w.err.str(), "");
}

TEST(LogWriter, ExistingDirectoryIsLeftUnchanged) {
  support::TempDir dir;
  fs::create_directory(dir / "logs");
  // Set explicitly so that the starting mode does not depend on the umask.
  fs::permissions(dir / "logs", fs::perms(0755));
  CapturedWriter w;
  w.writer->SetFile((dir / "logs/app.log").string());
  w.writer->Write("", "x\n", true, 0, "INFO");
  EXPECT_EQ(modeOf(dir / "logs"), 0755U);
  EXPECT_EQ(support::ReadAll(dir / "logs/app.log"), "x\n");
}

TEST(LogWriter, LevelsAboveFileVerbosityStayOutOfTheLogFileButReachTheAudit) {
  // The levels below are chosen around this limit: 4 is the last one the log file takes and 5 the
  // first it refuses.
  ASSERT_EQ(FileVerbosity(), 4);
  support::TempDir dir;
  CapturedWriter w;
  w.writer->SetFile((dir / "app.log").string());
  w.writer->SetAuditLog((dir / "audit/audit.log").string());
  w.writer->Write("H ", "four\n", false, 4, "INFO");
  w.writer->Write("H ", "five\n", false, 5, "INFO");
  // Negative levels lie below the limit and are written. This is also the one enabled entry, so it
  // alone shows on the console.
  w.writer->Write("H ", "neg\n", true, -7, "WARN");
  EXPECT_EQ(support::ReadAll(dir / "app.log"), "H four\nH neg\n");
  EXPECT_EQ(support::ReadAll(dir / "audit/audit.log"), "H four\nH five\nH neg\n");
  EXPECT_EQ(w.err.str(), "neg\n");
}

TEST(LogWriter, SetVerbosityOnlyRaisesTheFileVerbosity) {
  support::TempDir dir;
  // The file verbosity is process-wide: change it in a child only.
  auto result = support::RunInChild([&] {
    auto w = NewWriter();
    w->SetVerbosity(6);
    // Lowers this writer's own verbosity to 2 but leaves the process-wide file verbosity at 6,
    // hence the output "6 2". Level 6 is then written and level 7 is not.
    w->SetVerbosity(2);
    w->SetFile((dir / "app.log").string());
    w->QuietMode(true);
    w->Write("", "six\n", true, 6, "INFO");
    w->Write("", "seven\n", true, 7, "INFO");
    std::cout << FileVerbosity() << " " << w->Verbosity() << std::flush;
    return 0;
  });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "6 2");
  EXPECT_EQ(support::ReadAll(dir / "app.log"), "six\n");
}

TEST(LogWriter, UncreatableDirectoryEndsTheProcess) {
  support::TempDir dir;
  const fs::path blocker = dir.Write("plain", "a file, not a directory");
  auto result = support::RunInChild([&] {
    auto w = NewWriter();
    w->SetFile((blocker / "sub/app.log").string());
    w->Write("", "never\n", true, 0, "INFO");
    return 0;
  });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "Unable to create log directory: " + (blocker / "sub").string());
  EXPECT_EQ(result.out, "");
}

TEST(LogWriter, FileFailuresGoToTheCustomErrorStream) {
  support::TempDir dir;
  fs::create_directory(dir / "taken");
  auto result = support::RunInChild([&] {
    auto w = NewWriter();
    // Tells the custom stream apart from the real one: the failure text must appear in result.out
    // while result.err stays empty.
    w->SetStderr(&std::cout);
    w->SetFile((dir / "taken").string());  // a directory: cannot be opened for writing
    w->Write("", "never\n", true, 0, "INFO");
    return 0;
  });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "open " + (dir / "taken").string() + ": Is a directory");
  EXPECT_EQ(result.err, "");
}

TEST(LogWriter, AuditFailureStopsBeforeLogFileAndConsole) {
  support::TempDir dir;
  const fs::path blocker = dir.Write("plain", "");
  auto result = support::RunInChild([&] {
    auto w = NewWriter();
    w->SetAuditLog((blocker / "audit.log").string());
    w->SetFile((dir / "app.log").string());
    // As OUTPUT this would show on standard output, so an empty result.out proves that the console
    // step was not reached.
    w->Write("", "never\n", true, 0, "OUTPUT");
    return 0;
  });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "Unable to create log directory: " + blocker.string());
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(fs::exists(dir / "app.log"));
}

TEST(LogWriter, BareFileNameGoesToTheWorkingDirectory) {
  support::TempDir dir;
  support::ProcessOptions options;
  options.workDir = dir.Path().string();
  auto result = support::RunInChild(
      [&] {
        auto w = NewWriter();
        // A bare name has no parent directory to create. The working directory is process-wide, so
        // it is set for the child alone.
        w->SetFile("bare.log");
        w->Write("H ", "x\n", false, 0, "INFO");
        return 0;
      },
      options);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(support::ReadAll(dir / "bare.log"), "H x\n");
}

}  // namespace
}  // namespace runtime
