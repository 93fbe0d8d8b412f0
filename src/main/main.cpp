// Process entry: no arguments or environment of the program's own are read.
#include "corvane/main/startup.h"

int main() {
  return corvane::main::main();
}
