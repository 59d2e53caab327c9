/*
 * Checks that config reads and explicit acquisitions exclude other holders of the lock file, and
 * what happens when the lock cannot be had. A contender is either a background flock process or a
 * second handle in this process. Marker files under the temporary home order the steps: a test
 * waits for the marker that shows the lock is held, then starts its own acquisition. Cases
 * expected to end the process run in a child, whose status and output are then compared.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "store_fixture.hpp"
#include "support/process.hpp"

namespace runtime {
namespace {

using namespace std::chrono_literals;

// Exit status of util-linux `flock -n <path> true`: 0 when nobody holds the lock, 1 when held.
int probe(const std::filesystem::path& path) {
  // Without -E 1 the conflict status would rest on flock's default. The lock belongs to an open
  // file description, so this probe also conflicts with a lock held by the test process itself.
  return support::RunProcess({"flock", "-n", "-E", "1", path.string(), "true"}).exitCode;
}

// Waits (bounded) until `path` exists.
bool waitFor(const std::filesystem::path& path) {
  // The bound is 1000 sleeps of 10 ms, about 10 s. The check after the loop decides the result, so
  // a file that appears during the last sleep still counts.
  for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(10ms);
  return std::filesystem::exists(path);
}

size_t openDescriptors() {
  size_t n = 0;
  // The iterator's own descriptor is counted as well, so compare two counts rather than reading
  // one as an absolute number.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Another process of the family holding the lock: util-linux flock(1) runs `script` under it,
// in the background, so no thread of this process is busy with it when a test forks. Destroying
// the holder waits (bounded) for the script to finish.
class Holder {
 public:
  Holder(const std::filesystem::path& lock, const std::string& script, std::filesystem::path done)
      : done_(std::move(done)) {
    // With ";" the marker is made even if the script's last command fails. It is touched while
    // flock still holds the lock, so its presence does not yet mean the lock is free.
    std::string inner = script + "; touch " + done_.string();
    auto started =
        support::RunProcess({"sh", "-c", "flock \"$0\" sh -c \"$1\" </dev/null >/dev/null 2>&1 &",
                             lock.string(), inner});
    // Status 0 says that the shell launched the job, not that the lock is taken; tests wait for a
    // marker touched by the script before they contend.
    EXPECT_EQ(started.exitCode, 0) << started.err;
  }
  // The holder is local to the test body and home_ belongs to the fixture, so this wait ends
  // before the directory with the markers is removed.
  ~Holder() { EXPECT_TRUE(waitFor(done_)); }

 private:
  std::filesystem::path done_;
};

class LockTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeConfig("contexts: [{name: lab}]\ncurrentContext: {kubernetes: lab}\n");
    // flock creates a missing lock file but not its directory, and Holder may be the first to open
    // it.
    std::filesystem::create_directories(zarnDir());
  }
};

TEST_F(LockTest, ReadWaitsForAnotherProcessHoldingTheLock) {
  auto acquired = home_ / "acquired";
  auto releasing = home_ / "releasing";
  Holder holder(lockPath(), "touch " + acquired.string() + "; sleep 2; touch " + releasing.string(),
                home_ / "done");
  ASSERT_TRUE(waitFor(acquired));
  auto got = GetActiveContext("kubernetes");
  // The read could only start once the holder had finished its work and let go.
  EXPECT_TRUE(std::filesystem::exists(releasing));
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ((*got)->Name, "lab");
}

TEST_F(LockTest, TimeoutEndsTheProcessWithStatusTwo) {
  auto acquired = home_ / "acquired";
  auto waited = home_ / "waited";
  // The lock is held for about 3.3 s and "waited" appears at 0.3 s. The child's 1 s timeout falls
  // between the two: late enough to prove it waited, early enough that the lock is still taken.
  Holder holder(
      lockPath(),
      "touch " + acquired.string() + "; sleep 0.3; touch " + waited.string() + "; sleep 3",
      home_ / "done");
  ASSERT_TRUE(waitFor(acquired));
  auto result = support::RunInChild([] {
    internal::setLockTimeout(1s);
    auto got = GetActiveContext("kubernetes");
    std::printf("returned: %s\n", got ? "context" : got.error().Message().c_str());
    return 0;
  });
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "cannot acquire lock for zarn config file, reason: timeout waiting for lock\n");
  EXPECT_EQ(result.out, "");
  // It gave up only after waiting.
  EXPECT_TRUE(std::filesystem::exists(waited));
}

TEST_F(LockTest, EachReadTakesAndReleasesTheLock) {
  ASSERT_TRUE(GetActiveContext("kubernetes"));
  EXPECT_EQ(probe(lockPath()), 0);
  // The config selects a context for kubernetes alone, so this lookup fails after a good read and
  // must still let go of the lock.
  ASSERT_TRUE(GetActiveContext("orbal").error().Message().starts_with("no current context"));
  EXPECT_EQ(probe(lockPath()), 0);
  // A failing read releases too.
  writeConfig("contexts: [");
  ASSERT_FALSE(GetActiveContext("kubernetes"));
  EXPECT_EQ(probe(lockPath()), 0);
}

TEST_F(LockTest, AcquireHoldsUntilRelease) {
  AcquireZarnConfigLock();
  EXPECT_EQ(probe(lockPath()), 1);
  ReleaseZarnConfigLock();
  EXPECT_EQ(probe(lockPath()), 0);
  ReleaseZarnConfigLock();  // not held: nothing happens
  EXPECT_EQ(probe(lockPath()), 0);
}

TEST_F(LockTest, HandleHoldsTheLockUntilDestroyedAndATimedOutWaitKeepsNoDescriptor) {
  size_t before = openDescriptors();
  {
    auto first = internal::getFileLockWithTimeOut(lockPath(), 5s);
    ASSERT_TRUE(first) << first.error().Message();
    // A second handle in the same process waits like another process would.
    auto second = internal::getFileLockWithTimeOut(lockPath(), 100ms);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().Message(), "timeout waiting for lock");
    // One more than before: the first handle's descriptor is open and the timed-out attempt has
    // closed its own.
    EXPECT_EQ(openDescriptors(), before + 1);
    // Moved, the handle still holds the lock, once.
    internal::LockHandle moved = std::move(*first);
    EXPECT_EQ(probe(lockPath()), 1);
    EXPECT_EQ(openDescriptors(), before + 1);
  }
  EXPECT_EQ(probe(lockPath()), 0);
  EXPECT_EQ(openDescriptors(), before);
  // Unlocked explicitly, it closes its descriptor too.
  auto third = internal::getFileLockWithTimeOut(lockPath(), 5s);
  ASSERT_TRUE(third) << third.error().Message();
  // The handle object outlives the checks below, so the freed lock and closed descriptor are the
  // work of Unlock, not of the destructor.
  EXPECT_FALSE(std::move(*third).Unlock());
  EXPECT_EQ(probe(lockPath()), 0);
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(LockTest, WaiterTakesTheLockSoonAfterItIsFreedNotAtItsDeadline) {
  auto first = internal::getFileLockWithTimeOut(lockPath(), 5s);
  ASSERT_TRUE(first) << first.error().Message();
  // The optional lets the other thread destroy the handle, and so free the lock, at a chosen
  // moment.
  std::optional<internal::LockHandle> holding(std::move(*first));
  std::atomic<bool> late = false;
  std::thread holder([&] {
    std::this_thread::sleep_for(200ms);
    holding.reset();
    std::this_thread::sleep_for(3s);
    late = true;
  });
  // The lock is freed at about 0.2 s and "late" is set at about 3.2 s. A waiter that slept on
  // towards its 60 s deadline would see the flag set.
  auto second = internal::getFileLockWithTimeOut(lockPath(), 60s);
  // Copied before the join, since by the end of the join the flag is true in either case.
  const bool tookItLate = late;
  holder.join();
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_FALSE(tookItLate);
}

TEST_F(LockTest, FatalExitsOnPathAndLockFileFailures) {
  auto file = home_.Write("plain", "x");
  struct Case {
    std::string name;
    std::map<std::string, std::optional<std::string>> env;
    std::string wantErr;
  };
  // Expected even with an override set, because HOME is checked first.
  const std::string noPath =
      "cannot get config path while acquiring lock on zarn config file, reason: could not locate "
      "local zarn dir: $HOME is not defined\n";
  const Case cases[] = {
      {"empty HOME", {{"HOME", ""}}, noPath},
      {"unset HOME with override",
       {{"HOME", std::nullopt}, {"ZARN_CONFIG", "/tmp/c.yaml"}},
       noPath},
      {"lock dir is a file",
       {{"ZARN_CONFIG", (file / "config.yaml").string()}},
       "cannot acquire lock for zarn config file, reason: open " + (file / ".zarn.lock").string() +
           ": Not a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = support::RunInChild(
        [] {
          auto got = GetContext("lab");
          std::printf("returned\n");
          return got ? 0 : 1;
        },
        {.env = c.env});
    // The child's function can return 0 or 1, so status 2 with empty output shows that GetContext
    // ended the process.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, c.wantErr);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace runtime
