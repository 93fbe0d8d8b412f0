// Opening URLs outside the program, with the user's default handler.
#pragma once

#include <functional>
#include <string>

#include "corvane/result.h"

namespace corvane::main {

// The system's opener of URLs with the user's default handler.
inline constexpr const char* kOpenCommand = "/usr/bin/xdg-open";

// Hands a URL to the system's default handler: kOpenCommand with the URL as its only
// argument, no input, its output discarded, waited for. Fails with the system's error
// text when it cannot be started, or with a text naming the command and its exit status
// (or signal).
corvane::Status open_with_default_handler(const std::string& url);

// How the program opens URLs outside itself; tests swap it.
using UrlOpener = std::function<corvane::Status(const std::string& url)>;

}  // namespace corvane::main
