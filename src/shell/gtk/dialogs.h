// Message dialogs on GTK: a non-modal GtkMessageDialog with no parent and one OK button;
// the title is the window title and the bold heading, the message the text beneath.
#pragma once

#include "corvane/shell/dialog.h"

namespace corvane::shell::gtk {

class GtkMessageDialogService final : public MessageDialogService {
 public:
  void show(MessageDialog dialog, std::function<void(bool)> on_answer) override;
};

}  // namespace corvane::shell::gtk
