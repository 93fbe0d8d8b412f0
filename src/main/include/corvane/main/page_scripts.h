// The scripts the program runs in the pages of the main window (their text: scripts/).
#pragma once

#include <string>
#include <string_view>

#include "corvane/main/script_files.h"

namespace corvane::main {

// Runs at the start of every document of the main frame, before the page's own scripts:
// sets the flags that tell the page it runs in the program.
inline constexpr std::string_view kDocumentStartScript = script_files::kDocumentStart;

// Runs when a document of the main frame has finished loading: the same flags once more,
// and the class of the program's pages on the document's root element.
std::string load_finished_script();

// Reloads the page (the menu's Reload).
inline constexpr std::string_view kReloadScript = script_files::kReload;

// Installs, once per document, the listener that starts a window move when the primary
// button is pressed inside an element carrying `data-drag-region` (never on buttons,
// links or form fields). It cancels the press's default action (no text selection) and,
// when the bridge's page-side object is there, asks it to start the move without waiting.
std::string drag_script();

}  // namespace corvane::main
