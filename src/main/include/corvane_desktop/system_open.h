// Running system commands: a program started by absolute path with an argument vector
// (never through a shell), no input, its output discarded, waited for.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane_desktop {

// The system's opener of URLs with the user's default handler.
inline constexpr const char* kOpenCommand = "/usr/bin/xdg-open";

// Runs `path` with `args` (argv[1..]), standard input from /dev/null, standard output and
// error discarded, and waits for it. Fails with the system's error text when it cannot be
// started, or with a text naming the command and its exit status (or signal).
corvane::Status run_quietly(const std::string& path, const std::vector<std::string>& args);

// Hands a URL to the system's default handler: kOpenCommand with the URL as its only
// argument.
corvane::Status open_with_default_handler(const std::string& url);

// How the program opens URLs outside itself; tests swap it.
using UrlOpener = std::function<corvane::Status(const std::string& url)>;

}  // namespace corvane_desktop
