#include "base/exit.hpp"

#include <cstdio>
#include <cstdlib>

namespace base {

void ExitFatal(ExitStatus status, std::string_view message, std::ostream& err) {
  std::cout.flush();
  std::fflush(stdout);
  err.clear();  // an earlier failed write must not swallow the message
  err.write(message.data(), static_cast<std::streamsize>(message.size()));
  err.flush();
  std::exit(status);
}

}  // namespace base
