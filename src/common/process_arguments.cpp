/*
 * Splits the kernel's copy of the command line, in which a NUL byte ends each argument, into
 * strings. An empty argument is kept: "a", NUL, NUL gives "a" and "".
 */
#include "corvane/process_arguments.h"

#include <fstream>
#include <iterator>

namespace corvane {

std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::string current;
  for (const char c : all) {
    if (c == '\0') {
      arguments.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next argument.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (arguments.empty()) arguments.emplace_back("corvane-desktop");
  return arguments;
}

}  // namespace corvane
