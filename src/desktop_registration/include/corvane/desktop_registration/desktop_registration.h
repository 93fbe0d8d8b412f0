// Registration with the Linux desktop, so that a link of the program's own schemes followed
// in a browser or opened with xdg-open reaches the program: a desktop entry that runs the
// bundle's executable where it lies now, the icon in the user's icon theme, and that entry
// as the default handler of each scheme (mimeapps.list).
//
// It writes only below the user's data and configuration folders, only the program's own
// entry and icons and its own lines of mimeapps.list, and only what is missing or differs,
// so an unchanged bundle writes nothing and a moved one rewrites its entry. A handler that
// the user (or another program) chose for the scheme is left as it is.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/config/app_config.h"
#include "corvane/result.h"

namespace corvane::desktop_registration {

struct DesktopFolders {
  std::string data_home;    // $XDG_DATA_HOME, or ~/.local/share
  std::string config_home;  // $XDG_CONFIG_HOME, or ~/.config
};

// The user's folders as the XDG base-directory rules give them: a variable that is unset,
// empty or not an absolute path counts as unset. Fails when there is no home folder.
Result<DesktopFolders> user_desktop_folders();

struct DesktopIcon {
  int size = 0;      // width and height in pixels
  std::string file;  // a PNG image of that size
};

struct DesktopRegistration {
  std::string app_id;      // names the entry (<app_id>.desktop), the icon and the window class
  std::string name;        // the name menus show
  std::string executable;  // absolute path of the program that is run with the URL
  std::vector<std::string> schemes;
  std::vector<DesktopIcon> icons;
  std::string comment;                  // what menus show beside or under the name
  std::vector<std::string> categories;  // the menu groups it belongs in
};

// The running program's comment and categories: see desktop_registration.cpp for why.
std::string program_comment(std::string_view product_name);
std::vector<std::string> program_categories();

// The bundle's icons for the desktop: Contents/Resources/icons/<N>x<N>.png beside the
// executable, for the sizes that are there.
std::vector<DesktopIcon> bundle_desktop_icons(std::string_view executable);

// "<app_id>.desktop".
std::string desktop_entry_id(const DesktopRegistration& registration);

// The text of the desktop entry.
std::string desktop_entry_text(const DesktopRegistration& registration);

// One argument of an Exec line, quoted when it holds a character the desktop-entry format
// reserves, with each literal "%" written as "%%". The key-file escapes of the whole line
// (a backslash as "\\", ...) come on top of this.
std::string exec_argument(std::string_view argument);

// `mimeapps` (the text of a mimeapps.list, possibly empty) with `desktop_id` as the default
// application of `mime_type`, unless the file already names a default for it. The file is
// read as GLib's key-file reader reads it: the last line for the type in the groups
// [Default Applications] is the one that counts; when it names nothing, each line for the
// type that names nothing becomes the new one. Every other line stays as it was.
std::string mimeapps_with_default(std::string_view mimeapps, std::string_view mime_type,
                                  std::string_view desktop_id);

// Writes the entry, the icons and the defaults that are missing or stale below `folders`.
// Writes nothing, and fails, for an executable whose path is not UTF-8.
Status register_with_desktop(const DesktopRegistration& registration,
                             const DesktopFolders& folders);

// The registration of the program at `executable`: its bundle's icons, the application's
// identifier, name and deep-link schemes, into the user's folders.
Status register_running_program(const config::AppConfig& config,
                                const std::filesystem::path& executable);

}  // namespace corvane::desktop_registration
