// Links that the program hands to another program of the desktop only once the user has
// agreed: which program the desktop opens a scheme's links with, the question, and the
// notice when no program does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

class ExternalLinkService {
 public:
  virtual ~ExternalLinkService() = default;
  // The name of the program the desktop opens links of `scheme` with, as the desktop shows
  // it ("Steam"), or nothing when no program does.
  virtual std::optional<std::string> handler_name(std::string_view scheme) = 0;
  // Asks the user, in a dialog of the main window that blocks nothing, whether `handler`
  // may open `url`, and returns at once. `on_answer` runs on the main thread, at most
  // once, with true for Open; a question that a newer one replaces is answered false.
  virtual void ask(const std::string& url, const std::string& handler,
                   std::function<void(bool open)> on_answer) = 0;
  // Tells the user, in a short notice, that no program of the desktop opens links of
  // `scheme`.
  virtual void tell_no_handler(std::string_view scheme) = 0;
};

}  // namespace corvane::shell
