"""The navigation policy, link by link: the service, its subdomains and the sign-in hosts
open in the window over https; everything else goes to the default browser (the
sandbox's xdg-open recorder) and is never shown."""

import time
import unittest

import corvane_e2e as e2e

# Links of the stand-in page, and the page that each one must end on.
ALLOWED = [
    ("link-app", "https://app.corvane.test/page?back=1"),
    ("link-deep", "https://deep.app.corvane.test/page?back=1"),
    ("link-port", "https://corvane.test:8443/page?back=1"),
    ("link-supabase", "https://project.supabase.test/page?back=1"),
    ("link-apple", "https://appleid.apple.test/page?back=1"),
]

# Links that must be handed to the default browser, with the URL text it must receive.
# Were one shown instead, its stand-in page would report and come back (?back=1), so
# that one wrong case does not hide the others.
REFUSED = [
    ("link-http", "http://corvane.test/page?back=1"),
    ("link-http-app", "http://app.corvane.test/page?back=1"),
    ("link-apple-bare", "https://apple.test/page?back=1"),
    ("link-other-supabase", "https://other.supabase.test/page?back=1"),
    ("link-evil-suffix", "https://evilcorvane.test/page?back=1"),
    ("link-evil-prefix", "https://corvane.test.evil.test/page?back=1"),
    ("link-example", "https://example.test/page?back=1"),
    ("link-query", "https://example.test/?q=corvane.test&back=1"),
]

# Links that no program gets, and that the window does not show either: the page's own
# data, and the web view's empty page.
NOT_HANDED_OVER = [
    ("link-data", "data:text/html,%3Cp%3Edata%20page%3C/p%3E"),
    ("link-blank", "about:blank"),
]


class NavigationPolicy(e2e.ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.opened = e2e.OpenLog()
        cls.opened.set_failing(False)

    def test_a_slow_browser_never_holds_up_the_window(self):
        """The default browser is started and left to itself: while it has not ended, the
        page's calls are answered as ever."""
        program = self.program
        url = "https://example.test/page?back=1"
        self.opened.set_holding(True)
        try:
            opened = self.opened.mark()
            program.click_element("link-example")
            self.opened.wait(opened, url)
            # The recorder holds now, until the end of this test or for two minutes: a
            # program that waited for it could answer nothing within the wait below.
            asked = time.monotonic()
            mark = program.reports.mark()
            program.click_element("cmd-battery")
            answer = program.reports.wait(mark, e2e.WAIT, event="command",
                                          cmd="get_device_battery")
            print("a page call answered in %.2f s while the browser was starting"
                  % (time.monotonic() - asked))
            self.assertEqual(answer["error"], "This Mac has no readable battery")
            self.assertEqual(self.opened.lines()[opened:], [url])
        finally:
            self.opened.set_holding(False)
        self.assertTrue(program.page_painted(), "the service page is still shown")

    def test_allowed_hosts_stay_in_the_window(self):
        program = self.program
        for element, url in ALLOWED:
            with self.subTest(link=element):
                opened = self.opened.mark()
                mark = program.reports.mark()
                program.click_element(element)
                shown = program.reports.wait(mark, event="loaded", url=url)
                self.assertEqual(shown["early"], {"desktop": True, "authSession": True})
                # The stand-in page goes back to the service's page by itself.
                program.loaded = program.reports.wait(mark, event="loaded",
                                                      url=e2e.SERVICE_PAGE)
                self.assertEqual(self.opened.lines()[opened:], [],
                                 "nothing handed to the default browser")

    def test_refused_links_go_to_the_default_browser_and_are_never_shown(self):
        program = self.program
        for element, url in REFUSED:
            with self.subTest(link=element):
                opened = self.opened.mark()
                mark = program.reports.mark()
                program.click_element(element)

                def outcome():
                    if url in self.opened.lines()[opened:]:
                        return "handed over"
                    if any(r["event"] == "loaded" and r["url"] == url
                           for r in program.reports.since(mark)):
                        return "shown"
                    return None
                result = e2e.wait_until(outcome, e2e.WAIT, what="%s to be handled" % url)
                if result == "shown":
                    program.loaded = program.reports.wait(mark, event="loaded",
                                                          url=e2e.SERVICE_PAGE)
                    self.fail("%s was shown in the window" % url)
                # Whatever was wrongly let through as well would have replaced the service
                # page by the time that page has answered a click.
                program.click_quiet_spot()
                shown = [r for r in program.reports.since(mark) if r["event"] == "loaded"]
                self.assertEqual(shown, [], "no refused page was ever shown")
                self.assertEqual(self.opened.lines()[opened:], [url],
                                 "handed over exactly once, as the whole URL text")
        # Pages that report nothing (data:, about:blank) would have replaced the service
        # page on the screen.
        self.assertTrue(program.page_painted(), "the service page is still shown")
        self.assertTrue(program.running())

    def test_data_and_about_links_go_nowhere_and_the_page_stays(self):
        program = self.program
        for element, url in NOT_HANDED_OVER:
            with self.subTest(link=element):
                opened = self.opened.mark()
                program.click_element(element)
                # Settled once a later click has reached the browser.
                program.click_element("link-example")
                self.opened.wait(opened, "https://example.test/page?back=1")
                self.assertEqual(self.opened.lines()[opened:],
                                 ["https://example.test/page?back=1"])
                program.click_quiet_spot()
                self.assertTrue(program.page_painted(), "the service page is still shown")

if __name__ == "__main__":
    unittest.main()
