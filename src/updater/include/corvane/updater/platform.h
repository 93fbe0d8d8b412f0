// What this build of the program is, as the update server names it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace corvane::updater {

#if defined(__APPLE__)
inline constexpr std::string_view kTarget = "darwin";
#elif defined(__linux__)
inline constexpr std::string_view kTarget = "linux";
#else
#error "no update target name for this operating system"
#endif

#if defined(__aarch64__)
inline constexpr std::string_view kArch = "aarch64";
#elif defined(__x86_64__)
inline constexpr std::string_view kArch = "x86_64";
#else
#error "no update architecture name for this processor"
#endif

// The program is distributed and runs as an application bundle.
inline constexpr std::string_view kBundleType = "app";

// Keys of this machine in a manifest's "platforms", in the order they are tried:
// "<target>-<arch>-<bundle type>", then "<target>-<arch>".
inline std::array<std::string, 2> platform_keys() {
  std::string base = std::string(kTarget) + "-" + std::string(kArch);
  return {base + "-" + std::string(kBundleType), base};
}

}  // namespace corvane::updater
