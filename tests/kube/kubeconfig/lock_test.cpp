// The kubeconfig lock's owner line: a lock left by a killed run is taken over, every other lock
// is waited for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "kube/kubeconfig/kubeconfig.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string host() {
  char buf[256] = {};
  ::gethostname(buf, sizeof buf - 1);
  return buf;
}

std::string bootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

// The id of a process that has ended and been reaped (so it names no process now).
pid_t endedPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Collects what the lock says at debug level for the length of a test.
struct DebugLines {
  std::vector<std::string> lines;
  DebugLines() {
    kube::SetKubeconfigLockDebugLog([this](const std::string& line) { lines.push_back(line); });
  }
  ~DebugLines() { kube::SetKubeconfigLockDebugLog(nullptr); }
};

TEST(KubeconfigLockOwner, TakesOverOnlyLocksOfEndedOwnersOnThisMachine) {
  const std::string dead = std::to_string(endedPid());
  const std::string live = std::to_string(::getppid());
  const std::string boot = bootId();
  struct Case {
    std::string content;
    bool takenOver;
  };
  const std::vector<Case> cases = {
      {dead + " " + host() + "\n", true},
      {dead + " " + host() + " " + boot + "\n", true},
      // A live owner from an earlier start of the machine is a different process.
      {live + " " + host() + " 00000000-0000-0000-0000-000000000000\n", !boot.empty()},
      {"", false},  // kubectl's lock
      {live + " " + host() + "\n", false},
      {live + " " + host() + " " + boot + "\n", false},
      {std::to_string(::getpid()) + " " + host() + "\n", false},  // this process holds it
      {dead + " another-machine.example\n", false},
      {dead + "\n", false},
      {dead + "x " + host() + "\n", false},
      {"-" + dead + " " + host() + "\n", false},
      {"0 " + host() + "\n", false},
      {"99999999999999999999 " + host() + "\n", false},
      {dead + " " + host() + " " + boot + " extra\n", false},
      {"lock held by an editor\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("lock content: \"" + c.content + "\"");
    support::TempDir dir;
    fs::path path = dir.Write("config", "apiVersion: v1\nkind: Config\n");
    fs::path lockFile = dir.Write("config.lock", c.content);
    DebugLines debug;
    auto lock = kube::KubeconfigLock::Acquire(path, milliseconds(60));
    EXPECT_EQ(lock.has_value(), c.takenOver) << (lock ? "" : lock.error().Message());
    if (c.takenOver) {
      ASSERT_EQ(debug.lines.size(), 1u);
      EXPECT_NE(debug.lines[0].find(lockFile.string()), std::string::npos) << debug.lines[0];
      EXPECT_EQ(support::ReadAll(lockFile).substr(0, std::to_string(::getpid()).size() + 1),
                std::to_string(::getpid()) + " ");
    } else {
      EXPECT_TRUE(debug.lines.empty());
      EXPECT_EQ(support::ReadAll(lockFile), c.content);  // someone else's: left as it was
      EXPECT_NE(lock.error().Message().find("file exists"), std::string::npos);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2)
        << "nothing but the kubeconfig and its lock is left in the directory";
  }
}

TEST(KubeconfigLockOwner, LockOfAKilledRunIsTakenOverAndReleased) {
  support::TempDir dir;
  fs::path path = dir.Write("config", "apiVersion: v1\nkind: Config\n");
  auto killed = support::RunInChild([&] {
    auto lock = kube::KubeconfigLock::Acquire(path, milliseconds(1000));
    if (!lock) return 1;
    ::kill(::getpid(), SIGKILL);  // ends without releasing, as a killed run does
    return 2;
  });
  ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
  fs::path lockFile = path.string() + ".lock";
  ASSERT_TRUE(fs::exists(lockFile));
  auto lock = kube::KubeconfigLock::Acquire(path, milliseconds(60));
  ASSERT_TRUE(lock) << lock.error().Message();
  EXPECT_FALSE(lock->Release());
  EXPECT_FALSE(fs::exists(lockFile));
}

}  // namespace
