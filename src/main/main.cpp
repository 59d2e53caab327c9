#include <cstdio>

int main() {
  std::puts("namespaces: not yet built");
  return 0;
}
