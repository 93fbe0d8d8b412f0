"""Links of every kind on every road a page has to one (the stand-in's /links page): what
reaches another program (the sandbox's xdg-open recorder), what asks first, and what goes
nowhere. A road that must not count as the user's click starts a moment after the click
(see links.js) and is reported as it starts; a case that hands nothing over is settled by
a later click on a web link, which must be the next thing the recorder gets."""

import os
import subprocess
import tempfile
import unittest

import corvane_e2e as e2e

LINKS_PAGE = "https://corvane.test/links"

# The program the desktop opens x-corvane-test: links with, in the test's home folder.
HANDLER_NAME = "Corvane Test Handler"

OPENED, ASKED_OPEN, ASKED_CANCEL, NOTHING, FRAMED, RELOADED = (
    "opened", "asked, Open", "asked, Cancel", "nothing", "shown in its frame",
    "nothing, and the page it left comes back")

# (road, link, what becomes of it). Roads: click (a link), blank (target=_blank), open
# (window.open in a click handler), script (location.href from a timer), redirect (a 302
# of the service), refresh (the links page loaded again with a meta refresh), iframe (an inserted <iframe src>), subframe
# (a frame of another site that navigates itself).
CASES = [
    ("click", "web", OPENED), ("blank", "web", OPENED), ("open", "web", OPENED),
    ("script", "web", OPENED), ("redirect", "web", OPENED), ("refresh", "web", OPENED),
    ("iframe", "web", FRAMED), ("subframe", "web", FRAMED),

    ("click", "mail", OPENED), ("blank", "mail", OPENED), ("open", "mail", OPENED),
    ("script", "mail", NOTHING), ("redirect", "mail", NOTHING), ("refresh", "mail", NOTHING),
    ("iframe", "mail", NOTHING), ("subframe", "mail", NOTHING),
    ("click", "attach", NOTHING), ("click", "tel", OPENED), ("script", "tel", NOTHING),

    ("click", "custom", ASKED_OPEN), ("blank", "custom", ASKED_CANCEL),
    ("open", "custom", ASKED_OPEN), ("script", "custom", NOTHING),
    ("redirect", "custom", NOTHING), ("refresh", "custom", NOTHING),
    ("iframe", "custom", NOTHING), ("subframe", "custom", NOTHING),
    ("click", "unknown", NOTHING), ("script", "smb", NOTHING), ("redirect", "smb", NOTHING),
    ("iframe", "smb", NOTHING), ("subframe", "smb", NOTHING),

    ("click", "file", NOTHING), ("blank", "file", NOTHING), ("script", "file", NOTHING),
    ("iframe", "file", NOTHING), ("subframe", "file", NOTHING),
    ("click", "data", NOTHING), ("blank", "data", NOTHING),
    ("iframe", "data", NOTHING), ("click", "blank", NOTHING), ("blank", "blank", NOTHING),
    ("iframe", "blank", NOTHING),
    ("script", "own", NOTHING), ("iframe", "own", NOTHING),

    # A 302 of the service to what the window does not show: WebKit refuses data: and
    # about: only once the redirect's empty answer has replaced the page, and ends the web
    # process for file:; either way the page it left comes back. It never follows a
    # redirect to javascript:, and the page stays.
    ("redirect", "data", RELOADED), ("redirect", "blank", RELOADED),
    ("redirect", "file", RELOADED), ("redirect", "js", NOTHING),
]

LATER_ROADS = {"script", "redirect", "refresh", "iframe", "subframe"}


def make_home():
    """A home folder whose desktop opens x-corvane-test: links with a program of its own
    (never started: Open hands the link to xdg-open)."""
    home = tempfile.mkdtemp(prefix="home.", dir=e2e.state_path(""))
    apps = os.path.join(home, ".local/share/applications")
    os.makedirs(apps)
    with open(os.path.join(apps, "corvane-test-handler.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=/bin/true %%u\n"
                "MimeType=x-scheme-handler/x-corvane-test;\n" % HANDLER_NAME)
    config = os.path.join(home, ".config")
    os.makedirs(config)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n"
                "x-scheme-handler/x-corvane-test=corvane-test-handler.desktop;\n")
    return home


class Links(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.opened = e2e.OpenLog()
        cls.opened.set_failing(False)
        cls.notifications = e2e.Notifications(e2e.state_path(""))
        cls.program = e2e.Program(home=make_home()).start()

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.program.remove_home()
        cls.notifications.stop()

    def setUp(self):
        self.ensure_links_page()

    def ensure_links_page(self):
        """The links page in the window: a case that lost it (a failure) costs no other."""
        program = self.program
        if program.running() and program.page_painted() and \
                program.loaded.get("url", "").startswith(LINKS_PAGE):
            self.links = program.loaded["links"]
            return
        if not (program.running() and program.page_painted() and
                program.loaded.get("url") == e2e.SERVICE_PAGE):
            program.stop()
            program.remove_home()
            type(self).program = program = e2e.Program(home=make_home()).start()
        mark = program.reports.mark()
        program.click_element("link-links")
        program.loaded = program.reports.wait(mark, event="loaded", url=LINKS_PAGE)
        program._offset = None
        self.links = program.loaded["links"]

    def settle(self, opened):
        """Returns once every click before has been judged: a web link clicked now is the
        next URL the recorder gets. Returns what the recorder got since `opened`, without
        that link."""
        web = self.links["web"]
        before = len(self.opened.lines())
        self.program.click_element("click-web")
        e2e.wait_until(lambda: web in self.opened.lines()[before:], e2e.WAIT,
                       what="the settling link to reach the recorder")
        lines = self.opened.lines()[opened:]
        lines.remove(web)
        return lines

    def dialogs(self):
        return e2e.search("--all", "--onlyvisible", "--pid", self.program.process.pid, "--name",
                          "^Open Link$")

    def answer_question(self, url, agree):
        """Reads the question, checks that the window answers meanwhile, and answers it."""
        program = self.program
        dialog = e2e.wait_until(self.dialogs, e2e.WAIT, what="the question")[0]
        texts = e2e.window_texts(program.process.pid, lambda t: "Open Link" in t)
        if texts is not None:
            self.assertEqual(texts["Open Link"],
                             ["Open this link with %s?" % HANDLER_NAME, url])
        # The question blocks nothing: the page's calls are answered while it is open.
        mark = program.reports.mark()
        program.click_element("page-call")
        self.assertTrue(program.reports.wait(mark, event="page-call")["ok"])
        e2e.xdotool("windowfocus", "--sync", dialog, check=False)
        e2e.xdotool("key", "alt+o" if agree else "Escape")
        e2e.wait_until(lambda: not self.dialogs(), e2e.WAIT, what="the question to close")

    def test_each_link_goes_only_where_its_road_allows(self):
        program = self.program
        for road, key, expected in CASES:
            url = self.links[key]
            with self.subTest(road=road, link=key):
                self.ensure_links_page()
                page = program.loaded["url"]  # the links page, perhaps as a refresh left it
                opened = self.opened.mark()
                mark = program.reports.mark()
                program.click_element("%s-%s" % (road, key))
                if road in LATER_ROADS:
                    program.reports.wait(mark, event="road", road=road, link=key)
                if road == "subframe":
                    program.reports.wait(mark, event="framed-loaded", framed=True)
                if road == "refresh":
                    # The links page again, which refreshes itself to the link as it loads.
                    program.loaded = e2e.wait_until(
                        lambda: next((r for r in program.reports.since(mark)
                                      if r["event"] == "loaded" and
                                      r["url"].startswith(LINKS_PAGE + "?refresh=")), None),
                        e2e.WAIT, what="the refreshing links page")
                if expected == OPENED:
                    self.opened.wait(opened, url)
                elif expected == FRAMED:
                    program.reports.wait(mark, event="loaded", url=url)
                elif expected == RELOADED:
                    # WebKit refuses such a redirect itself, and the page comes back: its
                    # load is reported before its paint.
                    program.loaded = e2e.wait_until(
                        lambda: next((r for r in program.reports.since(mark)
                                      if r["event"] == "loaded" and r["url"] == page),
                                     None), e2e.WAIT, what="the links page to come back")
                    e2e.wait_until(program.page_painted, e2e.WAIT, interval=0.2,
                                   what="the page's paint")
                elif expected in (ASKED_OPEN, ASKED_CANCEL):
                    self.answer_question(url, expected == ASKED_OPEN)
                got = self.settle(opened)
                self.assertEqual(got, [url] if expected in (OPENED, ASKED_OPEN) else [],
                                 "what another program got")
                self.assertEqual(self.dialogs(), [], "no question left open")
                if expected != FRAMED:
                    shown = [r for r in program.reports.since(mark)
                             if r["event"] == "loaded" and r["url"] == url]
                    self.assertEqual(shown, [], "never shown in the window")
                # Shown again, not merely loaded: a page that came back may still be painting
                # on a busy machine.
                try:
                    e2e.wait_until(program.page_painted, e2e.WAIT, interval=0.2,
                                   what="the window to keep its page")
                except TimeoutError:
                    e2e.save_screenshot("lost-page-%s-%s" % (road, key), program.window)
                    self.fail("the window lost its page; since the click: %s; own page: %s"
                              % ([(r["event"], r.get("url")) for r in program.reports.since(mark)],
                                 e2e.own_page(program)))
                if expected in (NOTHING, RELOADED):
                    program.click_quiet_spot()  # and the page still answers
                if road == "redirect" and expected != OPENED:
                    self.assertIsNone(e2e.own_page(program), "not the program's page")
                    mark = program.reports.mark()
                    program.click_element("page-call")
                    self.assertTrue(program.reports.wait(mark, event="page-call")["ok"])

    def test_a_link_of_the_programs_scheme_is_one_deep_link_of_the_page(self):
        program = self.program
        opened = self.opened.mark()
        mark = program.reports.mark()
        program.click_element("click-own")
        program.click_element("page-call")
        call = program.reports.wait(mark, event="page-call")
        self.assertTrue(call["ok"])
        self.assertLess(call["ms"], 1000.0, "the window answered within a second")
        link = program.reports.wait(mark, event="deep-link")
        self.assertEqual(link["detail"], self.links["own"])
        self.assertEqual(self.settle(opened), [], "never handed to xdg-open")
        self.assertEqual(len([r for r in program.reports.since(mark)
                              if r["event"] == "deep-link"]), 1, "one event")

    def test_a_scheme_no_program_opens_gets_a_notice(self):
        program = self.program
        opened = self.opened.mark()
        mark = self.notifications.mark()
        program.click_element("click-unknown")
        self.notifications.wait(mark, "Link not opened", "x-nobody-opens:")
        self.assertEqual(self.settle(opened), [])
        self.assertEqual(self.dialogs(), [])


if __name__ == "__main__":
    unittest.main()
