// Completion of the built executable: the `__complete` answers every shell script relies on,
// and the build's bash script in a real interactive bash, driven through tmux.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(CompleteRequest, FlagsOutputFormatsAndNoFilesForGet) {
  struct Case {
    Strings words;  // after `namespaces __complete`
    std::string out;
  };
  const Case cases[] = {
      {{"get", "-o", ""}, "json\ntable\nyaml\n:4\n"},
      {{"get", "--output", "t"}, "table\n:4\n"},
      {{"get", "--output=y"}, "yaml\n:4\n"},
      {{"get", "-v", "5", "-o", "j"}, "json\n:4\n"},
      {{"get", "-o", "x"}, ":4\n"},
      {{"get", "-v", ""}, ":4\n"},
      {{"get", "--verbose=1"}, ":4\n"},
      {{"get", "--"},
       "--dry-run\tShow what would change in the kubeconfig without writing it\n"
       "--help\thelp for get\n"
       "--output\tOutput format (yaml|json|table)\n"
       "--reconcile\tAlso remove this context's kubeconfig contexts for namespaces no longer "
       "listed\n"
       "--verbose\tNumber for the log level verbosity(0-9)\n"
       ":4\n"},
  };
  support::TempDir home;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Strings argv = {NAMESPACES_BIN, "__complete"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    support::ProcessResult r = support::RunProcess(argv, {.env = {{"HOME", home.Path().string()}}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.ends_with("Completion ended with directive: NoFileComp\n")) << r.err;
  }
}

// An interactive bash in a detached tmux session of its own, with the build's completion
// script loaded, `namespaces` on the PATH and a working directory holding a few files that
// file-name completion would offer.
class InteractiveBash {
 public:
  InteractiveBash() {
    fs::create_directories(dir_ / "bin");
    fs::create_symlink(NAMESPACES_BIN, dir_ / "bin/namespaces");
    dir_.Write("work/jfile", "");
    dir_.Write("work/notes.txt", "");
    dir_.Write("inputrc", "");
    dir_.Write("rc", "PS1='$ '\nsource '" + std::string(BASH_COMPLETION_SCRIPT) + "'\ncd '" +
                         (dir_ / "work").string() + "'\necho shell-ready\n");
    started_ = tmux({"new-session", "-d", "-s", "t", "-x", "150", "-y", "40", "bash", "--noprofile",
                     "--rcfile", (dir_ / "rc").string(), "-i"});
  }
  ~InteractiveBash() { tmux({"kill-server"}); }

  bool Started() const { return started_; }

  // Types `before`, a Tab (two when `tabs` is 2), then a marker, and waits until the marker is
  // on the screen: keys are read in order, so completion has then finished. Returns the screen.
  std::string TypeAndComplete(const std::string& before, int tabs) {
    tmux({"send-keys", "-t", "t", "-l", before});
    for (int i = 0; i < tabs; ++i) tmux({"send-keys", "-t", "t", "Tab"});
    tmux({"send-keys", "-t", "t", "-l", "@@"});
    return WaitFor("@@");
  }

  // The screen once it shows `text`, or the last screen after ten seconds.
  std::string WaitFor(const std::string& text) {
    std::string screen;
    for (int i = 0; i < 200; ++i) {
      screen = tmux({"capture-pane", "-p", "-t", "t"}) ? last_.out : "";
      if (screen.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return screen;
  }

 private:
  bool tmux(Strings args) {
    args.insert(args.begin(), {"tmux", "-f", "/dev/null", "-S", (dir_ / "socket").string()});
    last_ = support::RunProcess(
        args, {.env = {{"PATH", (dir_ / "bin").string() + ":/usr/local/bin:/usr/bin:/bin"},
                       {"HOME", dir_.Path().string()},
                       {"INPUTRC", (dir_ / "inputrc").string()},
                       {"TERM", "xterm"},
                       {"TMUX", std::nullopt}},
               .timeoutSeconds = 20});
    return last_.exitCode == 0;
  }

  support::TempDir dir_;
  support::ProcessResult last_;
  bool started_ = false;
};

TEST(BashCompletion, OffersTheOutputFormatsAndNoFileNames) {
  if (support::RunProcess({"tmux", "-V"}).exitCode != 0) {
    GTEST_SKIP() << "tmux is not installed (./dev deps installs it)";
  }
  struct Case {
    std::string typed;
    int tabs;
    std::string shown;  // on the screen once completion is done
  };
  const Case cases[] = {
      // One candidate: the word is completed, then a space.
      {"namespaces get -o j", 1, "$ namespaces get -o json @@"},
      {"namespaces get --output=y", 1, "$ namespaces get --output=yaml @@"},
      // Several: the second Tab lists them, and the line is given back as typed.
      {"namespaces get -o ", 2, "json   table  yaml"},
      // None: nothing is listed and the line stays as typed.
      {"namespaces get --verbose ", 2, "$ namespaces get --verbose @@"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    InteractiveBash bash;
    ASSERT_TRUE(bash.Started());
    ASSERT_NE(bash.WaitFor("shell-ready").find("shell-ready"), std::string::npos);
    std::string screen = bash.TypeAndComplete(c.typed, c.tabs);
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    // The working directory's files are never offered.
    EXPECT_EQ(screen.find("jfile"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("notes.txt"), std::string::npos) << screen;
  }
}

}  // namespace
