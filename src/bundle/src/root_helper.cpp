/*
 * Carries out the two privileged actions, installing a signed package and restoring the kept
 * bundle, and writes the polkit policy that lets pkexec start them. Both actions begin in
 * trusted_bundles, which derives the installed and the kept bundle from the helper's own path and
 * checks who can change that path. An install then reads the installed version, takes the verified
 * package from the input and passes install_package a callback that refuses a version that is not
 * newer. A restore checks both bundles before it hands over to restore_kept_bundle.
 */
#include "root_helper.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "bundle_shape.h"
#include "corvane/bundle/info_plist.h"
#include "corvane/bundle/install.h"
#include "corvane/bundle/install_options.h"
#include "corvane/bundle/kept_bundle.h"
#include "corvane/bundle/package_handover.h"
#include "corvane/bundle_paths.h"
#include "corvane/os_error.h"
#include "corvane/semver.h"
#include "corvane/unique_fd.h"
#include "owned_path.h"

namespace corvane::bundle {
namespace {

// These must match the names kept_bundle_path builds: bundles_of_helper uses that function to go
// from installed to kept, and these two to go back.
constexpr std::string_view kKeptPrefix = ".";
constexpr std::string_view kKeptSuffix = ".kept";

// The <Name>.app that a kept bundle's folder name ".<Name>.app.kept" stands for.
std::optional<std::string> installed_name_of_kept(std::string_view name) {
  if (!name.starts_with(kKeptPrefix) || !name.ends_with(kKeptSuffix)) return std::nullopt;
  name.remove_prefix(kKeptPrefix.size());
  name.remove_suffix(kKeptSuffix.size());
  if (!is_bundle_name(name)) return std::nullopt;
  return std::string(name);
}

// The folder is this program's bundle: never a link, its Info.plist with the program's
// bundle identifier.
Status check_program_bundle(const std::filesystem::path& bundle) {
  // O_NOFOLLOW covers only the last name in the path. Links higher up are ruled out by
  // check_owned_path, which both callers have run by then.
  UniqueFd fd(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return os_error("Could not open " + bundle.string(), errno);
  if (auto ours = check_bundle_identifier(fd.get(), program_bundle_identifier()); !ours) {
    return make_error(bundle.string() + " is not a Corvane app: " + ours.error().message);
  }
  return {};
}

// What the helper may act on at all: its own bundle, when nobody but the owner can change
// the helper, the bundle or anything above them.
Result<HelperBundles> trusted_bundles(const HelperSettings& settings) {
  auto bundles = bundles_of_helper(settings.executable);
  if (!bundles) return bundles.error();
  // The helper lies inside its bundle, so the walk up from it also passes Contents/Resources and
  // the bundle folder. The other bundle is a sibling and not on this walk, which is why
  // restore_kept checks both by themselves.
  if (auto owned = check_owned_path(settings.executable, settings.owner, settings.checked_from);
      !owned) {
    return owned.error();
  }
  return bundles;
}

// A missing or unreadable version is an error, not a lowest version, so an installed bundle
// without one cannot be updated this way.
Result<Version> bundle_version(int bundle_fd, const std::string& whose) {
  auto plist = read_info_plist(bundle_fd);
  if (!plist) return plist.error();
  const auto text = plist->string(kBundleVersionKey);
  if (!text) return make_error(whose + " Info.plist has no version");
  auto version = Version::parse(*text);
  if (!version) return make_error(whose + " version: " + version.error().message);
  return version;
}

Result<Version> installed_version(const std::filesystem::path& bundle) {
  UniqueFd fd(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return os_error("Could not open " + bundle.string(), errno);
  return bundle_version(fd.get(), "The installed app's");
}

// A valid signature does not show that a package is recent: an older release still verifies. With
// 1.4.0 installed, 1.3.9 and 1.4.0 itself are refused and 1.4.1 passes.
Status check_newer(int bundle_fd, const Version& installed) {
  auto version = bundle_version(bundle_fd, "The update package's");
  if (!version) return version.error();
  if (*version <= installed) {
    return make_error("The update package's version " + version->to_string() +
                      " is not newer than the installed " + installed.to_string());
  }
  return {};
}

// Builds a new string in one pass, so the ampersand of an entity just written is not escaped
// again. Quotes are escaped too because the action id lands inside an attribute.
std::string xml_text(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// pkexec picks the action whose exec.path annotation equals the program it is asked to run, so
// `helper` must be the exact path used to start it. auth_admin_keep asks for an administrator's
// password and remembers the approval for a short while.
std::string policy_action(std::string_view id, std::string_view description,
                          std::string_view message, const std::filesystem::path& helper) {
  return "  <action id=\"" + xml_text(id) + "\">\n" + "    <description>" + xml_text(description) +
         "</description>\n" + "    <message>" + xml_text(message) + "</message>\n" +
         "    <defaults>\n"
         "      <allow_any>auth_admin_keep</allow_any>\n"
         "      <allow_inactive>auth_admin_keep</allow_inactive>\n"
         "      <allow_active>auth_admin_keep</allow_active>\n"
         "    </defaults>\n"
         "    <annotate key=\"org.freedesktop.policykit.exec.path\">" +
         xml_text(helper.string()) + "</annotate>\n  </action>\n";
}

}  // namespace

// Works on the path text alone, three folders up from the helper. From
// /opt/Name.app/Contents/Resources it gives /opt/Name.app as installed and /opt/.Name.app.kept as
// kept; from inside the kept folder it gives the same pair with runs_from_kept set.
Result<HelperBundles> bundles_of_helper(const std::filesystem::path& executable) {
  const std::filesystem::path resources = executable.parent_path();
  const std::filesystem::path contents = resources.parent_path();
  const std::filesystem::path own = contents.parent_path();
  // A path with "." or ".." differs from its normal form and is refused, since parent_path would
  // only strip such a part, not follow it.
  if (!executable.is_absolute() || executable.lexically_normal() != executable ||
      executable.filename() != kHelperName || resources.filename() != kBundleResources ||
      contents.filename() != kBundleContents || !own.has_parent_path()) {
    return make_error(executable.string() + " does not lie in a bundle's Contents/Resources");
  }
  const std::string own_name = own.filename().string();
  if (is_bundle_name(own_name)) return HelperBundles{own, kept_bundle_path(own), false};
  if (auto installed = installed_name_of_kept(own_name)) {
    return HelperBundles{own.parent_path() / *installed, own, true};
  }
  return make_error(own.string() + " is not an app bundle");
}

Status install_signed_package(const HelperSettings& settings, int input_fd) {
  auto bundles = trusted_bundles(settings);
  if (!bundles) return bundles.error();
  if (bundles->runs_from_kept) return make_error("Only the installed app's helper installs");
  if (auto ours = check_program_bundle(bundles->installed); !ours) return ours;
  // Read before any input is taken, so a bundle that cannot be updated fails early. The callback
  // below holds it by reference, which is valid because install_package is called within this
  // function.
  auto installed = installed_version(bundles->installed);
  if (!installed) return installed.error();

  auto package =
      read_signed_package(input_fd, settings.public_key_base64, settings.max_package_size);
  if (!package) return package.error();

  InstallOptions options;
  options.accept_new_bundle = [&installed](int bundle_fd) {
    return check_newer(bundle_fd, *installed);
  };
  // This helper is the privileged road: there is no other one to take from here.
  return install_package(bundles->installed, *package, PrivilegedStep{}, options);
}

Status restore_kept(const HelperSettings& settings) {
  auto bundles = trusted_bundles(settings);
  if (!bundles) return bundles.error();
  // Either bundle's helper may restore, so runs_from_kept is not tested here. A bundle that is
  // missing ends the loop with an error before anything is moved.
  for (const auto* bundle : {&bundles->installed, &bundles->kept}) {
    if (auto owned = check_owned_path(*bundle, settings.owner, settings.checked_from); !owned)
      return owned;
    if (auto ours = check_program_bundle(*bundle); !ours) return ours;
  }
  return restore_kept_bundle(bundles->installed);
}

// The update action names the installed bundle's helper because install_signed_package refuses to
// run from the kept one. The restore action names the kept bundle's helper, which does not depend
// on the new version working. Both messages show the installed path, the place that changes.
std::string polkit_policy(const HelperBundles& bundles) {
  const std::string id(program_bundle_identifier());
  const std::string where = bundles.installed.string();
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE policyconfig PUBLIC \"-//freedesktop//DTD PolicyKit Policy Configuration "
         "1.0//EN\"\n \"http://www.freedesktop.org/standards/PolicyKit/1/policyconfig.dtd\">\n"
         "<policyconfig>\n"
         "  <vendor>Velmora</vendor>\n" +
         policy_action(id + ".update", "Update Corvane",
                       "Authentication is required to update Corvane in " + where +
                           " to a newer version signed by its maker",
                       resource_in_bundle(bundles.installed, kHelperName)) +
         policy_action(id + ".restore", "Restore the previous version of Corvane",
                       "Authentication is required to restore the previous version of Corvane "
                       "in " +
                           where + ", because the new version could not start",
                       resource_in_bundle(bundles.kept, kHelperName)) +
         "</policyconfig>\n";
}

}  // namespace corvane::bundle
