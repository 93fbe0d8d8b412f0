#include "corvane_desktop/page_scripts.h"

#include "corvane/shell/bridge.h"

namespace corvane_desktop {

std::string drag_script() {
  const std::string bridge = "window." + std::string(corvane::shell::kBridgeObject);
  const std::string invoke = std::string(corvane::shell::kBridgeInvokeFunction);
  return "(function () {\n"
         "  if (window.__corvaneDragInit) return;\n"
         "  window.__corvaneDragInit = true;\n"
         "  document.addEventListener('mousedown', function (event) {\n"
         "    if (event.button !== 0) return;\n"
         "    var target = event.target;\n"
         "    if (target && typeof target.closest === 'function' &&\n"
         "        target.closest('button, a, [role=\"button\"], input, select, textarea')) {\n"
         "      return;\n"
         "    }\n"
         "    for (var el = target; el; el = el.parentElement) {\n"
         "      if (typeof el.hasAttribute === 'function' && el.hasAttribute('data-drag-region')) "
         "{\n"
         "        event.preventDefault();\n"
         "        if (" +
         bridge +
         ") {\n"
         "          " +
         bridge + "." + invoke + "('" + std::string(corvane::shell::kStartDraggingCommand) +
         "', { label: 'main' });\n"
         "        }\n"
         "        return;\n"
         "      }\n"
         "    }\n"
         "  });\n"
         "})();\n";
}

}  // namespace corvane_desktop
