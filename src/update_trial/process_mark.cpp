#include "corvane/update_trial/process_mark.h"

#include <fstream>
#include <sstream>
#include <string>

namespace corvane::update_trial {

std::optional<ProcessMark> process_mark(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields
  // are counted from the last ')'.
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string state;
  fields >> state;
  if (state == "Z" || state == "X") return std::nullopt;
  std::string skipped;
  for (int field = 4; field < 22; ++field) fields >> skipped;  // ppid ... itrealvalue
  std::uint64_t start_time = 0;
  if (!(fields >> start_time)) return std::nullopt;
  return ProcessMark{pid, start_time};
}

bool is_running(const ProcessMark& mark) {
  return process_mark(mark.pid) == mark;
}

}  // namespace corvane::update_trial
