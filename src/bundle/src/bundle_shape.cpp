/*
 * Decides from an open folder descriptor whether the folder is this program's bundle. Both checks
 * read Info.plist and share identifier_matches(); the one for a new bundle goes on to its
 * executable and words each failure as a fault of the update package, while the other passes the
 * plain error on.
 */
#include "bundle_shape.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "corvane/bundle/info_plist.h"
#include "corvane/bundle_paths.h"
#include "corvane/os_error.h"
#include "corvane/unique_fd.h"

namespace corvane::bundle {
namespace {

Error not_an_app(const std::string& why) {
  return make_error("The update package is not a Corvane app: " + why);
}

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// `whose` opens the message: "its Info.plist" gives "its Info.plist has no bundle identifier",
// which not_an_app() then prefixes.
Status identifier_matches(const InfoPlist& plist, std::string_view identifier,
                          const std::string& whose) {
  const auto found = plist.string(kBundleIdentifierKey);
  if (!found) return make_error(whose + " has no bundle identifier");
  if (*found != identifier) {
    return make_error(whose + " has the bundle identifier " + in_quotes(*found) + " instead of " +
                      in_quotes(identifier));
  }
  return {};
}

}  // namespace

Status check_new_bundle(int bundle_fd, std::string_view identifier) {
  auto plist = read_info_plist(bundle_fd);
  if (!plist) return not_an_app(plist.error().message);
  if (auto matches = identifier_matches(*plist, identifier, "its Info.plist"); !matches) {
    return not_an_app(matches.error().message);
  }
  const auto executable = executable_name(*plist);
  if (!executable) return not_an_app(executable.error().message);
  const std::string shown = "Contents/MacOS/" + *executable;
  // O_NOFOLLOW guards only the last part of a path, so Contents and MacOS are opened one at a
  // time.
  UniqueFd contents(
      ::openat(bundle_fd, kBundleContents, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  UniqueFd macos;
  if (contents.valid()) {
    macos = UniqueFd(::openat(contents.get(), kBundleExecutables,
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  struct stat status {};
  // If either folder failed to open, `macos` is invalid and fstatat is skipped, leaving errno from
  // the failed open for the message.
  if (!macos.valid() ||
      ::fstatat(macos.get(), executable->c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return not_an_app(shown + " cannot be read: " + os_description(errno));
  }
  // The status is that of a link itself, so a link to a good executable is refused here.
  if (!S_ISREG(status.st_mode)) return not_an_app(shown + " is not a regular file");
  // One execute bit of any class is enough: 0700 passes, 0644 does not.
  if ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    return not_an_app(shown + " is not executable");
  }
  return {};
}

Status check_bundle_identifier(int bundle_fd, std::string_view identifier) {
  auto plist = read_info_plist(bundle_fd);
  if (!plist) return plist.error();
  return identifier_matches(*plist, identifier, "Info.plist");
}

}  // namespace corvane::bundle
