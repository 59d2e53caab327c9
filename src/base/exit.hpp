// How the process ends: its exit statuses, and the one way out for a failure that cannot be
// returned as an error value (a log file that cannot be written, a configuration lock that
// cannot be taken or released, a plugin that cannot be built).
#pragma once

#include <iostream>
#include <string_view>

namespace base {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,      // a failed command, an invalid descriptor, a log or audit file failure
  kExitLockFailure = 2,  // the configuration lock cannot be taken or released
};

// Ends the process at once with `status`: standard output is flushed, then `message` (none when
// it has already been reported) is written to `err` exactly as given and flushed. Static objects
// are destroyed as on a normal exit.
[[noreturn]] void ExitFatal(ExitStatus status, std::string_view message = {},
                            std::ostream& err = std::cerr);

}  // namespace base
