// The deep-link service on GTK: the GtkApplication is single-instance on the session bus
// and handles "open"; each opening is reported to the subscribers as JSON text.
#pragma once

#include <string>
#include <vector>

#include "corvane/shell/deep_link.h"

namespace corvane::shell::gtk {

class GtkDeepLinkService final : public DeepLinkService {
 public:
  Status initialize(App& app) override;
  void on_open_urls(OpenUrlsHandler handler) override;
  // Called by the application for each "open" it receives.
  void report(const std::vector<std::string>& uris);

 private:
  std::vector<OpenUrlsHandler> handlers_;
};

// A JSON array of strings.
std::string json_string_array(const std::vector<std::string>& values);

}  // namespace corvane::shell::gtk
