// Process entry: no arguments or environment of the program's own are read.
#include "corvane_desktop/startup.h"

int main() {
  return corvane_desktop::main();
}
