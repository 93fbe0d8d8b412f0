// The deep-link service: URLs of the program's own schemes handed over by the system
// (a second launch with a URL, a link opened in the browser) reach the subscribers as
// one report per opening: JSON text holding the array of URL strings, in order.
#pragma once

#include <functional>
#include <string>

namespace corvane::shell {

class DeepLinkService {
 public:
  using OpenUrlsHandler = std::function<void(const std::string& urls_json)>;

  virtual ~DeepLinkService() = default;
  // Subscribes for the rest of the program's life. Handlers run on the main thread.
  virtual void on_open_urls(OpenUrlsHandler handler) = 0;
};

}  // namespace corvane::shell
