// corvane-replace-bundle EXTRACTED BUNDLE
//
// Shipped in the bundle's Contents/Resources and run through pkexec when the user may not
// rename the installed bundle: puts the unpacked new bundle EXTRACTED in place of BUNDLE.
// Both paths arrive as arguments of their own and are never read by a shell.
#include <cstdio>

#include "replace_bundle.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corvane-replace-bundle EXTRACTED BUNDLE\n");
    return 2;
  }
  const auto replaced = corvane::bundle::replace_bundle(argv[1], argv[2]);
  if (!replaced) {
    std::fprintf(stderr, "corvane-replace-bundle: %s\n", replaced.error().message.c_str());
    return 1;
  }
  return 0;
}
