"""Sign-in through the web authentication session from the service's page: the sign-in
window over the main window, the stand-in provider's redirect to the callback scheme
reaching the page as the "corvane-auth-session" event, the user closing the window
(cancelled), a second start superseding the first, a page that cannot be loaded
(error), and a URL the program refuses."""

import itertools
import unittest

import corvane_e2e as e2e

CALLBACK = "corvane://auth/callback?code=standin"
# The provider's page that keeps the sign-in open (standin/server.py).
HELD_PAGE = "https://project.supabase.test/auth/v1/authorize?provider=x&hold=1"


class Auth(e2e.ProgramTestCase):
    def setUp(self):
        super().setUp()
        # Each test begins with no sign-in window, whatever a test before left open: the
        # user closes it.
        for window in self.sign_in_windows():
            e2e.xdotool("windowfocus", "--sync", window, check=False)
            e2e.xdotool("key", "Escape")
        e2e.wait_until(lambda: not self.sign_in_windows(), e2e.WAIT,
                       what="no sign-in window")

    def sign_in_windows(self):
        return e2e.search("--all", "--onlyvisible", "--pid", self.program.process.pid,
                          "--name", "^Sign in$")

    sentinels = itertools.count()

    def later_page_event(self):
        """A deep link handed to the program by a second start, which reaches the page as
        the sign-in's events do (a script the program runs in it): once the page has
        reported it, an event the program had sent before has been reported too."""
        url = "corvane://sentinel/%d" % next(self.sentinels)
        mark = self.program.reports.mark()
        done = self.program.run_beside(self.program.program, url)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.program.reports.wait(mark, e2e.WAIT, event="deep-link", detail=url)

    def start(self, element):
        """Clicks a start_auth_session button; returns the mark and the command's answer."""
        mark = self.program.reports.mark()
        self.program.click_element(element)
        answer = self.program.reports.wait(mark, e2e.WAIT, event="command",
                                           cmd="start_auth_session")
        return mark, answer

    def test_1_the_redirect_completes_the_sign_in(self):
        mark, answer = self.start("cmd-auth")
        self.assertEqual(answer["ok"], True, answer)
        self.assertIsNone(answer["value"])
        event = self.program.reports.wait(mark, e2e.WAIT, event="auth")
        self.assertEqual(event["detail"], {"url": CALLBACK})
        e2e.wait_until(lambda: not self.sign_in_windows(), e2e.WAIT,
                       what="the sign-in window closed")
        # Exactly one event per sign-in: none more by the time a later one has come.
        self.later_page_event()
        auth = [r for r in self.program.reports.since(mark) if r.get("event") == "auth"]
        self.assertEqual(len(auth), 1, auth)

    def test_2_closing_the_window_cancels(self):
        mark, answer = self.start("cmd-auth-hold")
        self.assertEqual(answer["ok"], True, answer)
        windows = e2e.wait_until(self.sign_in_windows, e2e.WAIT, what="the sign-in window")
        e2e.save_screenshot("sign-in-window")
        self.assertEqual(e2e.window_name(windows[0]).strip(), "Sign in")
        # Still open once the provider's page has loaded in it, and nothing told the page
        # by the time a later event has reached it: the provider's page does not redirect.
        self.program.reports.wait(mark, e2e.WAIT, event="loaded", url=HELD_PAGE)
        self.later_page_event()
        self.assertEqual(len(self.sign_in_windows()), 1)
        auth = [r for r in self.program.reports.since(mark) if r.get("event") == "auth"]
        self.assertEqual(auth, [])
        e2e.xdotool("windowfocus", "--sync", windows[0])
        # To the focused window through the keyboard: a key sent to the window itself
        # fails on its release (the window is gone by then) and leaves Escape held down.
        e2e.xdotool("key", "Escape")
        event = self.program.reports.wait(mark, e2e.WAIT, event="auth")
        self.assertEqual(event["detail"], {"cancelled": True})
        e2e.wait_until(lambda: not self.sign_in_windows(), e2e.WAIT,
                       what="the sign-in window closed")

    def test_3_a_second_start_cancels_the_first(self):
        # The page starts a held sign-in and at once a second one, which redirects.
        mark = self.program.reports.mark()
        self.program.click_element("cmd-auth-twice")

        def two_events():
            details = [r["detail"] for r in self.program.reports.since(mark)
                       if r.get("event") == "auth"]
            return details if len(details) >= 2 else None
        events = e2e.wait_until(two_events, e2e.WAIT, what="two auth events")
        self.assertEqual(events, [{"cancelled": True}, {"url": CALLBACK}])
        answers = [r for r in self.program.reports.since(mark)
                   if r.get("event") == "command" and r.get("cmd") == "start_auth_session"]
        self.assertEqual([a["ok"] for a in answers], [True, True], answers)
        e2e.wait_until(lambda: not self.sign_in_windows(), e2e.WAIT,
                       what="the sign-in windows closed")

    def test_4_a_load_failure_reaches_the_page_as_an_error(self):
        # The port is not examined, so the start is accepted; nothing answers on it.
        mark, answer = self.start("cmd-auth-unreachable")
        self.assertEqual(answer["ok"], True, answer)
        event = self.program.reports.wait(mark, e2e.WAIT, event="auth")
        self.assertEqual(list(event["detail"]), ["error"], event)
        # The load error's own text, as the network layer words it.
        self.assertIn("Connection refused", event["detail"]["error"])
        e2e.wait_until(lambda: not self.sign_in_windows(), e2e.WAIT,
                       what="the sign-in window closed")

    def test_5_a_refused_url_answers_with_the_text(self):
        mark, answer = self.start("cmd-auth-http")
        self.assertEqual(answer["ok"], False, answer)
        self.assertEqual(answer["error"], "Authentication must use HTTPS.")
        # No window for it, by the time the window of a later sign-in shows.
        later, answer = self.start("cmd-auth-hold")
        self.assertEqual(answer["ok"], True, answer)
        windows = e2e.wait_until(self.sign_in_windows, e2e.WAIT, what="the later sign-in window")
        self.assertEqual(len(windows), 1, windows)
        e2e.xdotool("windowfocus", "--sync", windows[0])
        e2e.xdotool("key", "Escape")
        self.program.reports.wait(later, e2e.WAIT, event="auth")


if __name__ == "__main__":
    unittest.main()
