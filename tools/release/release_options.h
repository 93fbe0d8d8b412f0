// Command line of corvane-release.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::release {

struct ReleaseOptions {
  std::filesystem::path bundle;
  std::string version;
  std::filesystem::path secret_key;
  std::string base_url;
  std::filesystem::path out;
  // Empty when --notes is absent or its value is empty.
  std::string notes;
  // Unset when --password-file is absent, which differs from an empty path.
  std::optional<std::filesystem::path> password_file;
};

inline constexpr const char* kUsage =
    "usage: corvane-release --bundle DIR --version V --secret-key FILE --base-url URL "
    "--out DIR [--notes TEXT] [--password-file F]\n";

// Pass the arguments without the program name, as the first element must already be an option
// name.
Result<ReleaseOptions> parse_options(const std::vector<std::string>& arguments);

}  // namespace corvane::release
