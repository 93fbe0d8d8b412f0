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
REFUSED = [
    ("link-http", "http://corvane.test/page"),
    ("link-http-app", "http://app.corvane.test/page"),
    ("link-apple-bare", "https://apple.test/page"),
    ("link-other-supabase", "https://other.supabase.test/page"),
    ("link-evil-suffix", "https://evilcorvane.test/page"),
    ("link-evil-prefix", "https://corvane.test.evil.test/page"),
    ("link-example", "https://example.test/page"),
    ("link-query", "https://example.test/?q=corvane.test"),
    ("link-data", "data:text/html,%3Cp%3Edata%20page%3C/p%3E"),
    ("link-blank", "about:blank"),
]


class NavigationPolicy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = e2e.Program().start()
        cls.opened = e2e.OpenLog()
        cls.opened.set_failing(False)

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.program.remove_home()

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
        mark = program.reports.mark()
        for element, url in REFUSED:
            with self.subTest(link=element):
                opened = self.opened.mark()
                program.click_element(element)
                self.opened.wait(opened, url)
                self.assertEqual(self.opened.lines()[opened:], [url],
                                 "handed over exactly once, as the whole URL text")
        # Whatever was wrongly let through would have reported from its page by now.
        time.sleep(0.5)
        shown = [r for r in program.reports.since(mark) if r["event"] == "loaded"]
        self.assertEqual(shown, [], "no refused page was ever shown")
        # Pages that report nothing (data:, about:blank) would have replaced the service
        # page on the screen.
        self.assertTrue(program.page_painted(), "the service page is still shown")
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
