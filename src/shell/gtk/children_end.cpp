/*
 * Blocks the caller in a main loop of its own, where a repeating timer polls for remaining
 * children and quits the loop once none is left or the deadline has passed.
 */
#include "children_end.h"

#include <glib.h>

#include <memory>

#include "corvane/child_process.h"

namespace corvane::shell::gtk {
namespace {

constexpr guint kLookEveryMs = 20;

struct LoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

struct Waiting {
  GMainLoop* loop;
  gint64 deadline_us;
};

gboolean look(gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  if (running_children().empty() || g_get_monotonic_time() >= waiting->deadline_us) {
    g_main_loop_quit(waiting->loop);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void let_children_end(std::chrono::milliseconds limit) {
  if (running_children().empty()) return;
  std::unique_ptr<GMainLoop, LoopUnref> loop(g_main_loop_new(nullptr, FALSE));
  // The timer keeps this stack object's address; that holds because look quits the loop and
  // removes the timer in one call.
  Waiting waiting{loop.get(),
                  g_get_monotonic_time() +
                      std::chrono::duration_cast<std::chrono::microseconds>(limit).count()};
  g_timeout_add(kLookEveryMs, look, &waiting);
  g_main_loop_run(loop.get());
}

}  // namespace corvane::shell::gtk
