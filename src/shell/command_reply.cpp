// The one answer of a page call, shared by the copies of its reply.
#include <memory>
#include <string>
#include <utility>

#include "corvane/main_thread.h"
#include "corvane/shell/bridge.h"

namespace corvane::shell {

class CommandReply::State {
 public:
  State(std::string command, Sink sink) : command_(std::move(command)), sink_(std::move(sink)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The last copy of the reply is gone unanswered. The sink may hold objects of the main
  // thread (the page's message), so it is called and released there; when the loop no
  // longer runs tasks, it is left alone rather than released on the wrong thread.
  ~State() {
    if (!sink_) return;
    auto* kept = new Sink(std::move(sink_));
    const CommandAnswer answer = make_error(not_answered_text(command_));
    (void)main_thread::run_or_post([kept, answer] {
      std::unique_ptr<Sink> sink(kept);
      (*sink)(answer);
    });
  }

  void answer(CommandAnswer answer) {
    Sink sink = std::exchange(sink_, nullptr);
    if (sink) sink(std::move(answer));
  }

 private:
  std::string command_;
  Sink sink_;
};

CommandReply::CommandReply(std::string command, Sink sink)
    : state_(std::make_shared<State>(std::move(command), std::move(sink))) {}

void CommandReply::operator()(CommandAnswer answer) const {
  state_->answer(std::move(answer));
}

}  // namespace corvane::shell
