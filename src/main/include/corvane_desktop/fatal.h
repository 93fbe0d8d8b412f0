// A fatal error: the message on standard error, one line, and the process ends with a
// failure status at once, with no clean-up and no dialog.
#pragma once

#include <string_view>

namespace corvane_desktop {

inline constexpr int kFatalExitStatus = 1;

[[noreturn]] void fatal_error(std::string_view message);

// Writes `text` as exactly one line on standard error: line breaks inside it become
// spaces. Returns nothing; a failing write is not reported anywhere.
void write_stderr_line(std::string_view text);

}  // namespace corvane_desktop
