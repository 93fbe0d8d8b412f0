// What the registration with the desktop costs a start of the program, with a bundle that
// carries the real icons, under the system's temporary folder:
//   FreshHome: the first start in a home folder (entry, four icons, mimeapps.list written);
//   Unchanged: every later start of the same bundle (everything read, nothing written).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "corvane/desktop_registration/desktop_registration.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane::desktop_registration;

struct Place {
  fs::path root;
  DesktopRegistration registration;
  Place() {
    std::string pattern = fs::temp_directory_path() / "corvane-registration-bench-XXXXXX";
    root = ::mkdtemp(pattern.data());
    const fs::path executable = root / "Corvane.app/Contents/MacOS/corvane-desktop";
    fs::create_directories(executable.parent_path());
    fs::copy_file("/bin/true", executable);
    const fs::path icons = root / "Corvane.app/Contents/Resources/icons";
    fs::create_directories(icons);
    fs::copy_file(fs::path(CORVANE_ICONS_DIR) / "32x32.png", icons / "32x32.png");
    fs::copy_file(fs::path(CORVANE_ICONS_DIR) / "128x128.png", icons / "128x128.png");
    fs::copy_file(fs::path(CORVANE_ICONS_DIR) / "128x128@2x.png", icons / "256x256.png");
    fs::copy_file(fs::path(CORVANE_ICONS_DIR) / "icon.png", icons / "512x512.png");
    registration = {"com.velmora.desktop",
                    "Corvane",
                    executable.string(),
                    {"corvane"},
                    bundle_desktop_icons(executable.string()),
                    program_comment("Corvane"),
                    program_categories()};
  }
  ~Place() { fs::remove_all(root); }
  DesktopFolders folders(int home) const {
    const fs::path base = root / ("home" + std::to_string(home));
    return {(base / ".local/share").string(), (base / ".config").string()};
  }
};

void FreshHome(benchmark::State& state) {
  Place place;
  int home = 0;
  for (auto _ : state) {
    if (!register_with_desktop(place.registration, place.folders(++home)).ok()) {
      state.SkipWithError("registration failed");
      break;
    }
  }
}
BENCHMARK(FreshHome)->Unit(benchmark::kMillisecond);

void Unchanged(benchmark::State& state) {
  Place place;
  const DesktopFolders folders = place.folders(0);
  if (!register_with_desktop(place.registration, folders).ok()) {
    state.SkipWithError("registration failed");
  }
  for (auto _ : state) {
    if (!register_with_desktop(place.registration, folders).ok()) {
      state.SkipWithError("registration failed");
      break;
    }
  }
}
BENCHMARK(Unchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
