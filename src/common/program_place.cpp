/*
 * Assembles the program's place from two independent results, the executable's path and the state
 * folder. A failure of one is stored in its own field and leaves the other usable, so callers
 * check each field before using it.
 */
#include "corvane/program_place.h"

#include <string>
#include <utility>

#include "corvane/bundle_paths.h"
#include "corvane/state_folder.h"

namespace corvane {

ProgramPlace program_place_of(Result<std::filesystem::path> executable,
                              Result<std::filesystem::path> state_folder) {
  ProgramPlace place;
  if (executable) {
    place.bundle = bundle_of_executable(*executable);
    place.resources = resources_beside(*executable);
  } else {
    place.resources = executable.error();
  }
  // Moved only now, since the bundle and the resources are derived from it above.
  place.executable = std::move(executable);
  place.state_folder = std::move(state_folder);
  return place;
}

ProgramPlace find_program_place(std::string_view identifier) {
  auto executable = own_executable_path();
  Result<std::filesystem::path> path = executable
                                           ? Result<std::filesystem::path>(*executable)
                                           : Result<std::filesystem::path>(executable.error());
  return program_place_of(std::move(path), user_state_folder(identifier));
}

}  // namespace corvane
