// Native message dialogs: shown without waiting, no parent window, one confirming button.
#pragma once

#include <functional>
#include <string>

namespace corvane::shell {

enum class MessageKind { info, warning, error };

struct MessageDialog {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
};

class MessageDialogService {
 public:
  virtual ~MessageDialogService() = default;
  // Shows the dialog and returns at once; `on_answer` (may be empty) runs on the main
  // thread when the user closes it, with true for the confirming button. Callable from
  // any thread.
  virtual void show(MessageDialog dialog, std::function<void(bool)> on_answer) = 0;
};

}  // namespace corvane::shell
