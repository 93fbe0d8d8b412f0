// The program's bundle and its own files. The program lives in an application bundle,
// <Name>.app/Contents/{Info.plist, MacOS/<program>, Resources/<files>}, and finds its files
// from the executable's own path in it, never from the working directory, the environment
// or the search path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane {

// The bundle's layout: a folder whose name ends in kBundleSuffix, holding kBundleContents,
// which holds the executables' folder and the resources' folder.
inline constexpr std::string_view kBundleSuffix = ".app";
inline constexpr char kBundleContents[] = "Contents";
inline constexpr char kBundleExecutables[] = "MacOS";
inline constexpr char kBundleResources[] = "Resources";

// True for a bundle folder's name: <Name>.app with a name before the suffix.
bool is_bundle_name(std::string_view name);

// The <Name>.app folder of an executable that lies in that bundle's Contents/MacOS folder
// (compared after lexical normalisation); nothing for any other path.
std::optional<std::filesystem::path> bundle_of_executable(const std::filesystem::path& executable);

// <bundle>/Contents/MacOS/<name>.
std::filesystem::path executable_in_bundle(const std::filesystem::path& bundle,
                                           std::string_view name);

// <bundle>/Contents/Resources/<name>.
std::filesystem::path resource_in_bundle(const std::filesystem::path& bundle,
                                         std::string_view name);

// The running executable's absolute path, read from /proc/self/exe. The program reads it
// once, for its place (see program_place.h).
Result<std::string> own_executable_path();

// The resources' folder beside the folder of the executable at `executable` (an absolute
// path): a bundle's Contents/Resources for its program.
std::filesystem::path resources_beside(const std::filesystem::path& executable);

// The path of the resource `name` there.
std::string bundle_resource_path(std::string_view executable, std::string_view name);

}  // namespace corvane
