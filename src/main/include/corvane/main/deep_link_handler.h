// The deep-link handler: the first URL of each report of the deep-link service reaches the
// page in the main window as the DOM event "deep-link", with the URL's normalised text as
// the event's detail. The program neither interprets the URL nor navigates the window,
// and it reports nothing of its own about a link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/result.h"
#include "corvane/shell/app.h"

namespace corvane::main {

// The script for one report of the deep-link service (JSON text of an array of URL
// strings): the event for the first URL, or nothing when the report is empty or is not an
// array of strings that all parse as absolute URLs.
std::optional<std::string> deep_link_script(std::string_view report);

// Subscribes to the deep-link service's reports for the rest of the program's life. The
// handler keeps its own handle to `main_window`; a report that arrives once that window
// has gone is dropped. Fails only when the application has no deep-link service.
corvane::Status register_deep_link_handler(corvane::shell::App& app,
                                           corvane::shell::Window& main_window);

}  // namespace corvane::main
