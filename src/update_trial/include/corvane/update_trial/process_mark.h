// A process told apart from any later one that the system gives the same id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace corvane::update_trial {

struct ProcessMark {
  pid_t pid = 0;
  // When the process started, in clock ticks after boot (field 22 of /proc/<pid>/stat).
  std::uint64_t start_time = 0;

  friend bool operator==(const ProcessMark&, const ProcessMark&) = default;
};

// The mark of the process `pid` while it runs (a zombie has ended); nullopt otherwise.
std::optional<ProcessMark> process_mark(pid_t pid);

// Whether the marked process still runs.
bool is_running(const ProcessMark& mark);

}  // namespace corvane::update_trial
