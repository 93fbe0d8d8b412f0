// corvane-replace-bundle EXTRACTED BUNDLE
// corvane-replace-bundle --restore BUNDLE
//
// Shipped in the bundle's Contents/Resources and run through pkexec when the user may not
// rename the installed bundle: puts the unpacked new bundle EXTRACTED in place of BUNDLE
// (keeping the one it replaces beside it), or puts the kept bundle back in place of
// BUNDLE when the new version could not start. The paths arrive as arguments of their own
// and are never read by a shell.
#include <cstdio>
#include <string_view>

#include "replace_bundle.h"

int main(int argc, char** argv) {
  corvane::Status done;
  if (argc == 3 && std::string_view(argv[1]) == "--restore") {
    done = corvane::bundle::restore_bundle(argv[2]);
  } else if (argc == 3 && argv[1][0] != '-') {
    done = corvane::bundle::replace_bundle(argv[1], argv[2]);
  } else {
    std::fprintf(stderr,
                 "usage: corvane-replace-bundle EXTRACTED BUNDLE\n"
                 "       corvane-replace-bundle --restore BUNDLE\n");
    return 2;
  }
  if (!done) {
    std::fprintf(stderr, "corvane-replace-bundle: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
