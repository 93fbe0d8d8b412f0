// The deep-link service on GTK: the GtkApplication is single-instance on the session bus
// and handles "open"; each opening is reported to the subscribers as JSON text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "corvane/shell/deep_link.h"

namespace corvane::shell::gtk {

class GtkDeepLinkService final : public DeepLinkService {
 public:
  // Reports the URLs of `schemes`, the program's own.
  explicit GtkDeepLinkService(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}
  void on_open_urls(OpenUrlsHandler handler) override;
  // Called by the application for each "open" it receives. Only URLs of the configured
  // schemes are reported, as the system would route only those to the program; an
  // opening without any is not reported at all.
  void report(const std::vector<std::string>& uris);

 private:
  std::vector<std::string> schemes_;
  std::vector<OpenUrlsHandler> handlers_;
};

// A JSON array of strings.
std::string json_string_array(const std::vector<std::string>& values);

// The URLs among `uris` whose scheme (compared without regard to ASCII case) is one of
// `schemes`, in order.
std::vector<std::string> urls_of_schemes(const std::vector<std::string>& uris,
                                         const std::vector<std::string>& schemes);

}  // namespace corvane::shell::gtk
