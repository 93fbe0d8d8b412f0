#include "corvane/fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace corvane {

void write_stderr_line(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line.push_back('\n');
  // One write, so the line is never interleaved with another thread's output.
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void fatal_error(std::string_view message, int exit_status) {
  write_stderr_line(message);
  std::_Exit(exit_status);
}

}  // namespace corvane
