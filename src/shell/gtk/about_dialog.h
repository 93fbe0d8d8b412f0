// The About dialog: the product's name and version, closed by its own button.
#pragma once

#include <string>

namespace corvane::shell::gtk {

void show_about_dialog(const std::string& product_name, const std::string& version_text);

}  // namespace corvane::shell::gtk
