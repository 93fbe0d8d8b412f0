// A platform service registered on the application builder before the application runs.
// Services are initialised in the order they were registered, once the application is
// built from its context and before the setup step runs.
#pragma once

#include <string_view>

#include "corvane/result.h"

namespace corvane::config {
struct AppContext;
}

namespace corvane::shell {

class App;

class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Called on the main thread with the running application (whose context is set).
  virtual Status initialize(App& app) = 0;
};

}  // namespace corvane::shell
