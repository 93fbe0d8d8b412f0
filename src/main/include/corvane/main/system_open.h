// Opening URLs outside the program, with the user's default handler.
#pragma once

#include <string>

#include "corvane/shell/app.h"

namespace corvane::main {

// The system's opener of URLs with the user's default handler.
inline constexpr const char* kOpenCommand = "/usr/bin/xdg-open";

// How the program opens URLs outside itself (the shell's opener); tests swap it.
using corvane::shell::UrlOpened;
using corvane::shell::UrlOpener;

// Hands a URL to the system's default handler: starts kOpenCommand with the URL as its
// only argument, no input, its output discarded, and returns. `opened` (when given) gets,
// on the main thread once the command has ended, ok, the system's error text when it
// could not be started, or a text naming the command and its exit status (or signal).
void open_with_default_handler(const std::string& url, UrlOpened opened);

}  // namespace corvane::main
