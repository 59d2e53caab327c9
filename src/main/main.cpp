// The `namespaces` plugin executable: builds the plugin (fatal when the descriptor is invalid),
// adds `get`, runs the tree with the process's arguments; the exit status is 0 or 1.
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "base/exit.hpp"
#include "base/stdout_check.hpp"
#include "cli/command.hpp"
#include "namespaces/get_command.hpp"
#include "namespaces/man_page.hpp"
#include "runtime/log/logger.hpp"
#include "runtime/output/colorizer.hpp"
#include "runtime/plugin/plugin.hpp"

namespace namespaces {
namespace {

// Grows the heap by 64 MB at once (address space only: nothing is touched) and asks for that
// range to be backed by huge pages where the system offers them on request. A large reply fills
// tens of MB of heap with records; page by page that is one fault per 4 KB, and on virtual
// machines a fault costs as much as decoding a record. Measured with 100,000 namespaces: first
// run 0.24 s without, 0.15 s with; repeat run (kubeconfig of 100,000 contexts) 0.70 s, 0.41 s.
void useHugePagesForHeap() {
  constexpr std::size_t kHugePage = 2 << 20;
  constexpr std::size_t kGrowth = 64 << 20;
  ::mallopt(M_TOP_PAD, static_cast<int>(kGrowth));
  auto* before = static_cast<char*>(::sbrk(0));
  // Larger than what the heap has free, so that it grows (volatile: the pair is not elided).
  void* volatile probe = ::malloc(256 << 10);
  ::free(probe);
  auto* after = static_cast<char*>(::sbrk(0));
  ::mallopt(M_TOP_PAD, 128 << 10);  // glibc's default again
  if (before == reinterpret_cast<char*>(-1) || after <= before) return;
  auto first = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
  auto last = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

int Main() {
  // Blocks of up to 64 MB come from the heap and stay in it when freed: the repeat run's large
  // buffers (the kubeconfig read, parsed and written) reuse memory freed before instead of
  // mapping (and faulting in page by page) fresh memory each time; measured 14-17% faster.
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
  useHugePagesForHeap();
  // A reader that goes away early (`get | head`) is no reason to stop: writes to the closed pipe
  // fail with EPIPE instead of killing the process, and the kubeconfig write-back completes.
  // Credential plugins get the default action back (see RunExecPlugin).
  ::signal(SIGPIPE, SIG_IGN);
  base::WatchStdoutWrites();
  // Start-up order: logging, then the colouriser, then the commands.
  runtime::InitLogging();
  runtime::NewColorizer();
  auto getCmd = NewGetCommand();
  auto plugin = runtime::NewPlugin(NewDescriptor());
  if (!plugin) runtime::Fatal(plugin.error(), "");
  std::vector<std::unique_ptr<cli::Command>> commands;
  commands.push_back(std::move(getCmd));
  (*plugin)->AddCommands(std::move(commands));
  AddManPageCommand(*(*plugin)->Cmd);
  base::ExitStatus status = (*plugin)->Execute() ? base::kExitFailure : base::kExitSuccess;
  // Writers ignore write errors of standard output; output lost to a full disk or a closed file
  // still fails the run, once, here.
  if (base::Error lost = base::StdoutWriteError()) {
    std::cerr << "Error: " << lost.Message() << "\n";
    status = base::kExitFailure;
  }
  return status;
}

}  // namespace namespaces

int main(int argc, char** argv) {
  cli::SetProcessArgs(argc, argv);
  return namespaces::Main();
}
