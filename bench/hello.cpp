// The start-up reference for bench/run: the least a C++ program linked against
// the standard library pays to start, print one line and exit.
#include <iostream>

int main() {
  std::cout << "hello\n";
  return 0;
}
