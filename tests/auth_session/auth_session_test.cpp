/*
 * Exercises the start of an authentication session from the URL check to the event the page
 * receives, with fakes for the window and the system session. An accepted URL goes to the factory
 * in the settings, whose session is started; the completion handed to that factory later turns the
 * outcome into a script in the fake window. The active session is process-wide state, so the
 * fixture finishes it after each test. Tasks for the main thread are collected and run only when a
 * test calls them.
 */
#include "corvane/auth_session/auth_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/main_thread.h"

namespace corvane::auth_session {
namespace {

constexpr const char* kHost = "project.supabase.test";

// Keeps each script in call order, so a test can check the number, order and exact text of the
// events sent to the page. The other operations do nothing and report success.
class FakeWindow final : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  void evaluate_script(const std::string& script) override { scripts.push_back(script); }
  void place_window_buttons(const shell::WindowButtonPlaces&) override {}
  Status start_dragging() override { return {}; }
  Status start_resize_dragging(shell::ResizeDirection) override { return {}; }

  std::vector<std::string> scripts;

 private:
  std::string label_ = "main";
};

// A system session that records what happens to it; the test completes it by hand.
struct FakeSystem {
  // Shared by the `sessions` list and the session object, so a test can still read `released`
  // after the session itself has been destroyed.
  struct Record {
    std::string url;
    std::string scheme;
    SessionCompletion completion;
    bool started = false;
    bool cancelled = false;
    bool released = false;
  };
  std::vector<std::shared_ptr<Record>> sessions;
  // Copied into a session when the factory makes it, so a change affects later sessions and not
  // one already open.
  bool start_result = true;
  std::optional<std::string> factory_error;

  class Session final : public WebAuthSession {
   public:
    Session(std::shared_ptr<Record> record, bool start_result)
        : record_(std::move(record)), start_result_(start_result) {}
    // Shows that the code under test gave up its session. The code holds it as a `WebAuthSession`
    // pointer, and this override runs when that pointer is destroyed.
    ~Session() override { record_->released = true; }
    // Stores and returns the same value, so `started` stays false for a start that was refused.
    bool start() override { return record_->started = start_result_; }
    void cancel() override {
      record_->cancelled = true;
      // Like the system: cancelling reports the cancellation code at once.
      auto completion = record_->completion;
      // Runs inside `cancel`, so the code under test is re-entered before its own cancel call
      // returns. The callable is a local copy and nothing here reads the session afterwards, so
      // the session may be released during the call.
      completion(SessionOutcome{std::nullopt, SessionError{kCancelledErrorCode, "cancelled"}});
    }

   private:
    std::shared_ptr<Record> record_;
    bool start_result_;
  };

  // The factory captures `this`, so the fake system must outlive each copy of the settings,
  // including one held by a posted task. It reads `factory_error` and `start_result` when it is
  // called, not when the settings are made.
  AuthSettings settings() {
    return {
        kHost,
        [this](shell::Window&, const std::string& url, const std::string& scheme,
               SessionCompletion completion) -> Result<std::unique_ptr<WebAuthSession>> {
          // Fails before a record is made, so a failed factory call leaves no entry in `sessions`
          // and does not shift the later indexes.
          if (factory_error) return make_error(*factory_error);
          auto record = std::make_shared<Record>();
          record->url = url;
          record->scheme = scheme;
          record->completion = std::move(completion);
          sessions.push_back(record);
          return std::unique_ptr<WebAuthSession>(std::make_unique<Session>(record, start_result));
        }};
  }
};

// The expected script, compared character for character. The detail goes in as raw JSON, so a
// caller must spell it exactly as it is written, without spaces: `{"cancelled":true}`.
std::string script_for(const std::string& detail_json) {
  return "window.dispatchEvent(new CustomEvent(\"corvane-auth-session\", { detail: " + detail_json +
         " }));";
}

class AuthSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This thread plays the main thread; posted tasks are kept, not run.
    main_thread::install([this](main_thread::Task task) {
      // Success here means only that the task was queued; a test plays the main loop by calling
      // `posted[0]()`.
      posted.push_back(std::move(task));
      return Status{};
    });
  }
  // Runs before the fixture's members are destroyed, so a session left open by a test is finished
  // while its window and records still exist.
  void TearDown() override { finish_active_session(); }

  FakeWindow window;
  FakeSystem system;
  std::vector<main_thread::Task> posted;
};

struct ValidationCase {
  const char* url;
  const char* error;  // nullptr: accepted
};

TEST(AuthUrlValidation, ChecksInOrder) {
  const ValidationCase cases[] = {
      {"https://project.supabase.test/auth/v1/authorize?provider=x", nullptr},
      {"HTTPS://PROJECT.Supabase.TEST/auth/v1/authorize", nullptr},
      {"https://project.supabase.test:8443/auth/v1/authorize?a=1#frag", nullptr},
      {"https://project.supabase.test/auth/v1/x/../authorize", nullptr},
      {"https://@project.supabase.test/auth/v1/authorize", nullptr},
      {"not a url", "Invalid authentication URL."},
      {"", "Invalid authentication URL."},
      {"https://[::1", "Invalid authentication URL."},
      {"http://user:pw@project.supabase.test/auth/v1/authorize", "Authentication must use HTTPS."},
      {"corvane://project.supabase.test/auth/v1/authorize", "Authentication must use HTTPS."},
      {"https://user@project.supabase.test/auth/v1/authorize",
       "Authentication URL must not contain credentials."},
      {"https://:pw@project.supabase.test/auth/v1/authorize",
       "Authentication URL must not contain credentials."},
      {"https://other.supabase.test/auth/v1/authorize", "Untrusted authentication URL."},
      {"https://evil.project.supabase.test/auth/v1/authorize", "Untrusted authentication URL."},
      {"https://supabase.test/auth/v1/authorize", "Untrusted authentication URL."},
      {"https://project.supabase.test.evil/auth/v1/authorize", "Untrusted authentication URL."},
      {"https://project.supabase.test/auth/v1/authorize/", "Untrusted authentication URL."},
      {"https://project.supabase.test/auth/v1/token", "Untrusted authentication URL."},
      {"https://project.supabase.test/", "Untrusted authentication URL."},
  };
  for (const auto& c : cases) {
    const Status status = validate_auth_url(c.url, kHost);
    if (c.error == nullptr) {
      EXPECT_TRUE(status) << c.url << ": " << status.error().message;
    } else {
      // Ends the test here on a wrongly accepted URL, before an error is read from a status that
      // has none.
      ASSERT_FALSE(status) << c.url;
      EXPECT_EQ(status.error().message, c.error) << c.url;
    }
  }
}

// Checks the conversion alone, without a session. A URL is taken first, then the error, then the
// fallback text. Code 1 becomes `cancelled` and drops its message, while code 2 passes its message
// on. An empty URL is not the same as an absent one: it gives the invalid-callback error.
TEST(AuthResultEvent, ScriptsForTheThreeShapes) {
  EXPECT_EQ(result_script(outcome_detail({"corvane://auth/callback?code=a\"b", std::nullopt})),
            script_for(R"({"url":"corvane://auth/callback?code=a\"b"})"));
  // A URL wins over an error reported with it.
  EXPECT_EQ(result_script(outcome_detail({"corvane://x", SessionError{5, "boom"}})),
            script_for(R"({"url":"corvane://x"})"));
  EXPECT_EQ(result_script(outcome_detail({std::nullopt, SessionError{1, "any"}})),
            script_for(R"({"cancelled":true})"));
  EXPECT_EQ(result_script(outcome_detail({std::nullopt, SessionError{2, "Load failed: x"}})),
            script_for(R"({"error":"Load failed: x"})"));
  EXPECT_EQ(result_script(outcome_detail({std::nullopt, std::nullopt})),
            script_for(R"({"error":"Authentication ended without a callback."})"));
  EXPECT_EQ(result_script(outcome_detail({std::string(), std::nullopt})),
            script_for(R"({"error":"Authentication returned an invalid callback URL."})"));
  // A detail that cannot be written as JSON is not sent.
  EXPECT_EQ(result_script({{"error", std::string("\xff\xfe")}}), "");
}

// A rejected URL is reported through the returned status alone; the page gets no event for it.
TEST_F(AuthSessionTest, RejectedUrlStartsNothing) {
  const Status status = start_auth_session(window, "http://project.supabase.test/auth/v1/authorize",
                                           system.settings());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "Authentication must use HTTPS.");
  EXPECT_TRUE(system.sessions.empty());
  EXPECT_TRUE(window.scripts.empty());
}

TEST_F(AuthSessionTest, StartsAtOnceWithTheCallersTextAndCompletesWithTheUrl) {
  const std::string text = "https://PROJECT.supabase.test/auth/v1/authorize?provider=x#f";
  ASSERT_TRUE(start_auth_session(window, text, system.settings()));
  ASSERT_EQ(system.sessions.size(), 1u);
  // The system gets the caller's own text, upper-case host and fragment included, not a normalized
  // form of the URL that was checked.
  EXPECT_EQ(system.sessions[0]->url, text);
  EXPECT_EQ(system.sessions[0]->scheme, "corvane");
  EXPECT_TRUE(system.sessions[0]->started);
  EXPECT_TRUE(has_active_session());

  system.sessions[0]->completion({"corvane://auth/callback?code=standin", std::nullopt});
  EXPECT_FALSE(has_active_session());
  EXPECT_TRUE(system.sessions[0]->released);
  ASSERT_EQ(window.scripts.size(), 1u);
  EXPECT_EQ(window.scripts[0], script_for(R"({"url":"corvane://auth/callback?code=standin"})"));
}

// The first session's cancellation completes while the second start is under way. That late
// completion must send its own event without clearing the slot that the second session ends up in.
TEST_F(AuthSessionTest, SecondStartCancelsTheFirst) {
  const std::string text = "https://project.supabase.test/auth/v1/authorize";
  ASSERT_TRUE(start_auth_session(window, text, system.settings()));
  ASSERT_TRUE(start_auth_session(window, text, system.settings()));
  ASSERT_EQ(system.sessions.size(), 2u);
  EXPECT_TRUE(system.sessions[0]->cancelled);
  EXPECT_TRUE(system.sessions[0]->released);
  EXPECT_FALSE(system.sessions[1]->cancelled);
  EXPECT_FALSE(system.sessions[1]->released);
  // The first one's cancellation reached the page; the second stays open.
  ASSERT_EQ(window.scripts.size(), 1u);
  EXPECT_EQ(window.scripts[0], script_for(R"({"cancelled":true})"));
  EXPECT_TRUE(has_active_session());

  system.sessions[1]->completion({std::nullopt, SessionError{3, "The page failed."}});
  EXPECT_FALSE(has_active_session());
  ASSERT_EQ(window.scripts.size(), 2u);
  EXPECT_EQ(window.scripts[1], script_for(R"({"error":"The page failed."})"));
}

TEST_F(AuthSessionTest, StartFailuresReachThePageAsEvents) {
  const std::string text = "https://project.supabase.test/auth/v1/authorize";
  system.factory_error = "the window has no native window";
  // The URL was accepted, so the start reports success and the factory's failure travels as an
  // event instead.
  ASSERT_TRUE(start_auth_session(window, text, system.settings()));
  ASSERT_EQ(window.scripts.size(), 1u);
  EXPECT_EQ(
      window.scripts[0],
      script_for(
          R"({"error":"Could not access the Corvane window: the window has no native window"})"));

  // A start that the system refuses leaves the slot empty, the old session cancelled.
  system.factory_error.reset();
  ASSERT_TRUE(start_auth_session(window, text, system.settings()));
  ASSERT_TRUE(has_active_session());
  system.start_result = false;
  ASSERT_TRUE(start_auth_session(window, text, system.settings()));
  EXPECT_FALSE(has_active_session());
  // The failed factory call recorded nothing, so index 0 is the session that was open and index 1
  // the one whose start was refused.
  EXPECT_TRUE(system.sessions[0]->cancelled);
  EXPECT_TRUE(system.sessions[1]->released);
  ASSERT_EQ(window.scripts.size(), 3u);
  EXPECT_EQ(window.scripts[1], script_for(R"({"cancelled":true})"));
  EXPECT_EQ(window.scripts[2],
            script_for(R"({"error":"macOS could not start the authentication session."})"));
}

TEST_F(AuthSessionTest, OffTheMainThreadTheStartIsPosted) {
  const std::string text = "https://project.supabase.test/auth/v1/authorize";
  Status status;
  // Joining at once means the other thread has ended before `status`, `posted` and `sessions` are
  // read, so no lock is needed.
  std::thread([&] { status = start_auth_session(window, text, system.settings()); }).join();
  ASSERT_TRUE(status);
  EXPECT_TRUE(system.sessions.empty());
  ASSERT_EQ(posted.size(), 1u);
  // The settings passed on the other thread were a temporary that is gone by now, so the task has
  // to hold its own copy of the factory.
  posted[0]();
  ASSERT_EQ(system.sessions.size(), 1u);
  EXPECT_TRUE(has_active_session());
}

TEST_F(AuthSessionTest, PostingFailureRejectsTheCall) {
  // Takes the place of the poster from `SetUp`. Nothing was queued that could send an event later,
  // so this failure has to come back in the status.
  main_thread::install([](main_thread::Task) -> Status { return make_error("loop is gone"); });
  Status status;
  std::thread([&] {
    status = start_auth_session(window, "https://project.supabase.test/auth/v1/authorize",
                                system.settings());
  }).join();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "Could not schedule authentication: loop is gone");
}

// Calls the inner step directly, past the URL check and the posting. Its thread check must come
// before the factory is used, which the empty `sessions` confirms.
TEST_F(AuthSessionTest, StartOffTheMainThreadFailsWithAnEvent) {
  std::thread([&] {
    start_on_main_thread(window, "https://project.supabase.test/auth/v1/authorize",
                         system.settings().make_session);
  }).join();
  ASSERT_EQ(window.scripts.size(), 1u);
  EXPECT_EQ(window.scripts[0],
            script_for(R"({"error":"Authentication must start on the main thread."})"));
  EXPECT_TRUE(system.sessions.empty());
}

}  // namespace
}  // namespace corvane::auth_session
