/*
 * Puts together the page scripts that need more than their fixed text: two scripts joined, or one
 * given the bridge's names.
 */
#include "corvane/main/page_scripts.h"

#include <nlohmann/json.hpp>

#include "corvane/main/setup.h"
#include "corvane/shell/bridge.h"
#include "corvane/shell/script_text.h"

namespace corvane::main {

std::string load_finished_script() {
  return std::string(kDocumentStartScript) + " " + std::string(script_files::kAppClass);
}

std::string drag_script() {
  const nlohmann::json names = {{"bridge", corvane::shell::kBridgeObject},
                                {"invoke", corvane::shell::kBridgeInvokeFunction},
                                {"command", corvane::shell::kStartDraggingCommand},
                                {"label", kMainWindowLabel}};
  // The names travel as JSON, which quotes and escapes them, so the script text repeats none of
  // the C++ constants.
  return corvane::shell::applied_script(script_files::kDrag, names.dump());
}

}  // namespace corvane::main
