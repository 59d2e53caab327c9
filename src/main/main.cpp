// The `namespaces` plugin executable.
#include "cli/command.hpp"
#include "namespaces/get_command.hpp"

int main(int argc, char** argv) {
  cli::SetProcessArgs(argc, argv);
  return namespaces::Main();
}
