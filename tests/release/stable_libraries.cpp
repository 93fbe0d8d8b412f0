#include "stable_libraries.h"

#include <fnmatch.h>

#include <algorithm>
#include <string>

namespace corvane::release_testing {

namespace {

// Each soname is exact but for the dynamic loader's machine name. A library is here only
// when its soname has held for many years and its makers treat a change as a break of
// every program built on it. Libraries whose soname follows their release (ICU's
// libicuuc.so.<N>, RE2's libre2.so.<N>, abseil) are not: the program carries what it
// needs of them. libcurl and libarchive are loaded with dlopen when first used, so they
// never appear here.
constexpr StableLibrary kStableLibraries[] = {
    // glibc keeps its sonames and versions its symbols instead.
    {"libc.so.6", "glibc: symbol versioning, one soname since 1997"},
    {"libm.so.6", "glibc"},
    {"libpthread.so.0", "glibc (a stub inside libc since 2.34)"},
    {"libdl.so.2", "glibc (a stub inside libc since 2.34)"},
    {"librt.so.1", "glibc (a stub inside libc since 2.34)"},
    {"ld-linux*.so.*", "glibc's dynamic loader, whose name is fixed by each machine's ABI"},
    // The GCC runtime libraries keep one soname and version their symbols.
    {"libstdc++.so.6", "GCC's C++ runtime: one soname since GCC 3.4, symbol versioning"},
    {"libgcc_s.so.1", "GCC's support library: symbol versioning"},
    // GTK 3 and WebKitGTK's 4.1 API: the API version is in the library name, and the
    // soname holds for the API's life.
    {"libgtk-3.so.0", "GTK 3, a stable API for its whole life"},
    {"libgdk-3.so.0", "GTK 3's GDK"},
    {"libwebkit2gtk-4.1.so.0", "WebKitGTK's 4.1 API (GTK 3, libsoup 3)"},
    {"libjavascriptcoregtk-4.1.so.0", "WebKitGTK's 4.1 API"},
    {"libsoup-3.0.so.0", "libsoup 3, the API WebKitGTK 4.1 is built on"},
    // GLib 2: one soname since 2002, only added to.
    {"libglib-2.0.so.0", "GLib 2"},
    {"libgobject-2.0.so.0", "GLib 2"},
    {"libgio-2.0.so.0", "GLib 2"},
    {"libgmodule-2.0.so.0", "GLib 2"},
    // GTK's own drawing and text stack, which GTK 3's API exposes and so keeps.
    {"libcairo.so.2", "cairo: one soname since 1.0"},
    {"libcairo-gobject.so.2", "cairo"},
    {"libpango-1.0.so.0", "Pango 1"},
    {"libpangocairo-1.0.so.0", "Pango 1"},
    {"libgdk_pixbuf-2.0.so.0", "gdk-pixbuf 2"},
    // Small libraries with a long-kept soname.
    {"libsodium.so.23", "libsodium: soname 23 on every current distribution release"},
    {"libidn2.so.0", "libidn2: soname 0 through its 2.x releases"},
    {"libfribidi.so.0", "GNU FriBidi: one soname since 0.10"},
    {"libz.so.1", "zlib: one soname since 1.0"},
    {"libbrotlidec.so.1", "Brotli: one soname since 1.0"},
    {"libbrotlicommon.so.1", "Brotli"},
};

}  // namespace

std::span<const StableLibrary> stable_libraries() {
  return kStableLibraries;
}

bool is_stable_library(std::string_view soname) {
  const std::string name(soname);
  return std::any_of(std::begin(kStableLibraries), std::end(kStableLibraries),
                     [&](const StableLibrary& library) {
                       const std::string pattern(library.soname_pattern);
                       return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
                     });
}

}  // namespace corvane::release_testing
