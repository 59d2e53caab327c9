// Standard output whose write errors are kept: writers go on ignoring them, and the end of the
// run asks once whether everything written reached its destination.
#pragma once

#include "base/error.hpp"

namespace base {

// Routes std::cout through C's `stdout` exactly as before (one buffer, so its order with
// printf and fflush(stdout) is unchanged), and remembers the cause of the first write that
// fails. The stream still reports each failure to its writer as it did. Call once, before the
// first write.
void WatchStdoutWrites();

// Flushes standard output and returns the first write error since WatchStdoutWrites:
// "write /dev/stdout: <reason>", for example "no space left on device". A reader that closed
// the pipe (EPIPE) is no error: a consumer such as `head` stops reading when it has enough.
Error StdoutWriteError();

}  // namespace base
