// A bundle's Contents/Info.plist, as far as the program reads it: the string values of its
// top-level dictionary (CFBundleIdentifier, CFBundleExecutable, ...).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/result.h"

namespace corvane::bundle {

inline constexpr std::string_view kBundleIdentifierKey = "CFBundleIdentifier";
inline constexpr std::string_view kBundleExecutableKey = "CFBundleExecutable";
inline constexpr std::string_view kBundleVersionKey = "CFBundleVersion";

struct InfoPlist {
  std::map<std::string, std::string, std::less<>> strings;

  std::optional<std::string> string(std::string_view key) const;
};

// Reads the XML form of a property list: an optional XML declaration and document type,
// then <plist> holding one <dict>. Values are <string>, <integer>, <real>, <true/>,
// <false/>, <date>, <data>, <array> or <dict>; only the top dictionary's <string> values
// are kept, the others are checked for form (an <integer> must be one) and passed over.
// The text is read by XML 1.0's rules: UTF-8 (a declared encoding must be it), only the
// characters XML allows, directly or by reference, line ends read as line feeds, and a
// document that is not well-formed refused. Comments, processing instructions, CDATA,
// entities other than XML's own five and character references, and a top-level key given
// twice all fail the reading: two readers of one file never disagree.
Result<InfoPlist> parse_info_plist(std::string_view xml);

// Reads Contents/Info.plist of the bundle folder `bundle` (or of the folder open at
// `bundle_fd`), following no symbolic link at Contents or Info.plist.
Result<InfoPlist> read_info_plist(const std::filesystem::path& bundle);
Result<InfoPlist> read_info_plist(int bundle_fd);

// The file name CFBundleExecutable gives, which Contents/MacOS holds: fails when there is
// none, or when it is not a plain file name (a folder in it, "." or "..").
Result<std::string> executable_name(const InfoPlist& plist);

// <bundle>/Contents/MacOS/<executable_name> from the bundle's own Info.plist, read now.
Result<std::filesystem::path> bundle_executable(const std::filesystem::path& bundle);

// This program's bundle identifier, the CFBundleIdentifier of its own Info.plist.
std::string_view program_bundle_identifier();

}  // namespace corvane::bundle
