// The update guard's command line, its arguments cut at NUL bytes. Properties: a time
// limit read is positive, and the command the restart builds from what was read reads back
// to the same settings.
#include "corvane/update_trial/guard.h"
#include "fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> fields = fuzz::fields(fuzz::as_text(data, size), '\0', 64);
  const std::vector<std::string> argv(fields.begin(), fields.end());
  const auto settings = update_trial::parse_guard_arguments(argv);
  if (!settings) return 0;
  const std::string input = fuzz::escaped(fuzz::as_text(data, size));
  fuzz::check(settings->limit.count() > 0, "guard.limit_positive", input);

  std::vector<std::string> command = update_trial::guard_command(
      argv[0], settings->state_folder,
      std::chrono::duration_cast<std::chrono::seconds>(settings->limit));
  command.push_back(settings->executable.string());
  command.insert(command.end(), settings->arguments.begin(), settings->arguments.end());
  const auto again = update_trial::parse_guard_arguments(command);
  fuzz::check(again.ok() && again->limit == settings->limit &&
                  again->state_folder == settings->state_folder &&
                  again->executable == settings->executable &&
                  again->arguments == settings->arguments,
              "guard.command_round_trip", input);
  return 0;
}
