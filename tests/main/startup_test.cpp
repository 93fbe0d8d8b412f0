/*
 * Checks how the program is put together at startup, using a backend and builder that write each
 * call into one shared log. The context function writes to the same log through a global, so its
 * place among the builder's calls can be checked. Other tests look at the thread that function
 * runs on and at the exit when it fails.
 */
#include "corvane/main/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "fakes.h"

namespace corvane::main::testing {
namespace {

// good_context has no access to a test's locals, so it reports through these globals. It runs on a
// thread of its own, and the tests read the values after run has returned. The log pointer is
// cleared then, as it points into a backend local to the test.
std::vector<std::string>* g_log = nullptr;
std::string g_thread_name;
std::size_t g_stack_size = 0;
bool g_report_run = false;

corvane::Result<config::AppContext> good_context() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  g_thread_name = name;
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &g_stack_size);
  pthread_attr_destroy(&attr);
  if (g_log != nullptr) g_log->push_back("context");
  config::AppContext context{};
  context.config.product_name = "Corvane";
  return context;
}

corvane::Result<config::AppContext> broken_context() {
  return corvane::make_error("the version \"7.0.x\" is not a semantic version");
}

// Drops the hooks it is given and notes just that they were set. The log belongs to the backend,
// which must outlive the builder.
class RecordingBuilder : public AppBuilder {
 public:
  explicit RecordingBuilder(std::vector<std::string>& log) : log_(log) {}
  void set_setup(SetupHook) override { log_.push_back("setup"); }
  void add_menu_event_handler(MenuEventHandler) override { log_.push_back("menu_handler"); }
  void set_command_dispatcher(CommandDispatcher) override { log_.push_back("dispatcher"); }
  void set_command_permission(CommandPermission) override { log_.push_back("permission"); }
  void set_url_opener(UrlOpener) override { log_.push_back("url_opener"); }
  Result<int> run(config::AppContext context) override {
    if (g_report_run) std::fputs("run was reached\n", stderr);
    log_.push_back("run:" + context.config.product_name);
    // An unusual value, so the test can tell that the builder's result is passed through as the
    // exit status.
    return 7;
  }

 private:
  std::vector<std::string>& log_;
};

class RecordingBackend : public Backend {
 public:
  std::unique_ptr<AppBuilder> make_builder() override {
    log.push_back("builder");
    return std::make_unique<RecordingBuilder>(log);
  }
  std::vector<std::string> log;
};

TEST(Startup, AssemblesTheApplicationInOrderThenRunsIt) {
  RecordingBackend backend;
  g_log = &backend.log;
  const int status = run(backend, good_context);
  g_log = nullptr;
  EXPECT_EQ(status, 7);
  EXPECT_EQ(backend.log,
            (std::vector<std::string>{"builder", "setup", "menu_handler", "url_opener", "context",
                                      "dispatcher", "permission", "run:Corvane"}));
}

TEST(Startup, BuildsTheContextOnANamedThreadWithAn8MiBStack) {
  RecordingBackend backend;
  // Cleared first, because an earlier test in the same process may have filled these through
  // good_context.
  g_thread_name.clear();
  g_stack_size = 0;
  EXPECT_EQ(run(backend, good_context), 7);
  // Linux keeps at most 15 characters of a thread name, so the text ends in the middle of a word.
  EXPECT_EQ(g_thread_name, "generated conte");
  EXPECT_EQ(g_stack_size, 8u * 1024 * 1024);
}

TEST(StartupDeath, AFailingContextExits101WithOneLineAndRunsNothing) {
  RecordingBackend backend;
  // Makes the builder's run print a line. The pattern below is anchored at both ends, so that
  // extra output would fail the match if run were reached.
  g_report_run = true;
  EXPECT_EXIT(run(backend, broken_context), ::testing::ExitedWithCode(101),
              "^the generated application context failed during its creation: the version "
              "\"7.0.x\" is not a semantic version\n$");
}

}  // namespace
}  // namespace corvane::main::testing
