// The one way the program ends on a fatal error: the message as one line on standard
// error, then the process ends at once with a failure status, with no clean-up and no
// dialog.
#pragma once

#include <string_view>

namespace corvane {

inline constexpr int kFatalExitStatus = 1;

[[noreturn]] void fatal_error(std::string_view message, int exit_status = kFatalExitStatus);

// Writes `text` as exactly one line on standard error: line breaks inside it become
// spaces. A failing write is not reported anywhere.
void write_stderr_line(std::string_view text);

}  // namespace corvane
