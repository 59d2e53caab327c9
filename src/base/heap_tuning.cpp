#include "base/heap_tuning.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace base {

void TuneHeap() {
  // Large buffers (the reply, the kubeconfig read, parsed and written) come from the heap and
  // reuse memory freed before instead of mapping, and faulting in, fresh memory each time.
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // The heap grows by 64 MB at once (address space only) and that range asks for huge pages:
  // page by page, a large reply costs one fault per 4 KB, as much as decoding a record. Both
  // together (either alone gains nothing), with 1,000,000 namespaces: first run 0.62 s of CPU
  // without, 0.52 s with; repeat run of 100,000, 0.120 s and 0.096 s.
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

}  // namespace base
