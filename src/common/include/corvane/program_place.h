// Where the running program is: its executable, the bundle it belongs to, the bundle's
// resources and the user's state folder for it. Worked out once at start-up and carried
// in the application's context: an update moves the running executable's files away, so
// a later look at the process's own path would name the old copy.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "corvane/result.h"

namespace corvane {

struct ProgramPlace {
  // The running executable's absolute path, or why it could not be read.
  Result<std::filesystem::path> executable = make_error("the program's place is not known");
  // The <Name>.app folder when the executable is that bundle's program.
  std::optional<std::filesystem::path> bundle;
  // The resources' folder beside the executable's folder (a bundle's Contents/Resources).
  Result<std::filesystem::path> resources = make_error("the program's place is not known");
  // The program's folder for what it keeps about the user's session (see state_folder.h),
  // or why it has none.
  Result<std::filesystem::path> state_folder = make_error("the program's place is not known");
};

// The place of a program whose executable is `executable` and whose state folder is
// `state_folder`.
ProgramPlace program_place_of(Result<std::filesystem::path> executable,
                              Result<std::filesystem::path> state_folder);

// The running program's place, for the application `identifier`: reads the process's own
// path and the environment.
ProgramPlace find_program_place(std::string_view identifier);

}  // namespace corvane
