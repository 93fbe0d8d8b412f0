"""Deep links: a corvane: URL opened on the desktop reaches the page of the running program
as one "deep-link" event.

These tests run with the real /usr/bin/xdg-open (the sandbox's --no-open-recorder), and
each program has a fresh home folder, into which it registers itself when it starts: the
desktop entry, the icon, and the entry as the scheme's default handler. xdg-open and gio
then find the entry there, start the program's executable with the URL, and that second
process hands the URL to the running program over the session bus and ends.

The stand-in page numbers the events it receives (`count`). A test brackets what it
opens between two sentinel links, so that it sees every event in between, and only those.
"""

import itertools
import os
import shutil
import tempfile
import unittest

import subprocess

from corvane_e2e import PROGRAM, SERVICE_PAGE, Program, search, state_path, wait_until

APP_ID = "com.velmora.desktop"
XDG_OPEN = "/usr/bin/xdg-open"
GIO = "/usr/bin/gio"
LINK = "corvane://auth/callback?code=1"
# How long a link may take to reach the page on a busy machine.
WAIT = 30.0

# Characters an Exec argument must be quoted for, and those escaped inside the quotes.
EXEC_RESERVED = " \t\n\"'\\><~|&;$*?#()`"


def exec_argument(path):
    """The desktop-entry form of a path in an Exec line (before the key file's escapes)."""
    if any(c in EXEC_RESERVED for c in path):
        path = '"%s"' % "".join("\\" + c if c in '"`$\\' else c for c in path)
    return path.replace("%", "%%")


def key_file_value(text):
    return text.replace("\\", "\\\\")


def entry_path(home):
    return os.path.join(home, ".local/share/applications", APP_ID + ".desktop")


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def program_windows():
    """Every visible window of the program's class on the display, of any process."""
    return search("--onlyvisible", "--class", "^com\\.velmora\\.desktop$")


class DeepLinks:
    """What the tests of a running program share."""

    sentinels = itertools.count()

    def second_start(self, *arguments, program=None):
        """Starts the program again with the arguments, as the desktop would for a link;
        it must hand them over and end at once with status 0, saying nothing."""
        done = self.program.run_beside(program or self.program.program, *arguments)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""),
                         "second start with %r" % (arguments,))

    def xdg_open(self, url):
        # Whatever desktop the tests run on, xdg-open takes its own way (desktop entry,
        # mimeapps.list), which waits for the program it starts; gio has a test of its own.
        done = self.program.run_beside(XDG_OPEN, url, XDG_CURRENT_DESKTOP="X-Generic")
        self.assertEqual(done.returncode, 0, "xdg-open %r: %r" % (url, done.stderr))

    def sentinel(self):
        url = "corvane://sentinel/%d" % next(self.sentinels)
        mark = self.program.reports.mark()
        self.second_start(url)
        return self.program.reports.wait(mark, WAIT, event="deep-link", detail=url)["count"]

    def delivered(self, *opens):
        """The details of the "deep-link" events that the opens (callables, run in order)
        delivered, in the order the page received them."""
        mark = self.program.reports.mark()
        before = self.sentinel()
        for open_link in opens:
            open_link()
        after = self.sentinel()

        def between():
            found = {r["count"]: r["detail"] for r in self.program.reports.since(mark)
                     if r.get("event") == "deep-link" and before < r["count"] < after}
            return [found] if len(found) == after - before - 1 else None
        found = wait_until(between, WAIT, what="the page's reports of every event")[0]
        return [found[count] for count in sorted(found)]

    def assertOnlyTheMainWindow(self):
        self.assertEqual(program_windows(), [self.program.window])


class DeepLinksReachThePage(DeepLinks, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.program = Program().start()

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.program.remove_home()

    def test_the_program_registered_itself_in_its_home(self):
        home = self.program.home
        entry = read(entry_path(home)).splitlines()
        self.assertEqual(entry[0], "[Desktop Entry]")
        executable = os.path.realpath(PROGRAM)
        self.assertIn("Exec=%s %%u" % key_file_value(exec_argument(executable)), entry)
        self.assertIn("MimeType=x-scheme-handler/corvane;", entry)
        self.assertIn("Icon=" + APP_ID, entry)
        # The class the entry names is the class of the program's window.
        wm_class = subprocess.run(["xprop", "-id", str(self.program.window), "WM_CLASS"],
                                  capture_output=True, text=True, timeout=10).stdout
        self.assertIn('"%s"' % APP_ID, wm_class)
        self.assertIn("StartupWMClass=" + APP_ID, entry)
        for size in (32, 128, 256, 512):
            icon = os.path.join(home, ".local/share/icons/hicolor/%dx%d/apps/%s.png"
                                % (size, size, APP_ID))
            self.assertEqual(read(icon, "rb")[:8], b"\x89PNG\r\n\x1a\n", icon)
        self.assertIn("x-scheme-handler/corvane=%s.desktop;" % APP_ID,
                      read(os.path.join(home, ".config/mimeapps.list")).splitlines())

    def test_xdg_open_delivers_one_event(self):
        self.assertEqual(self.delivered(lambda: self.xdg_open(LINK)), [LINK])
        self.assertOnlyTheMainWindow()

    def test_a_second_start_with_three_urls_delivers_the_first(self):
        urls = ["corvane://auth/first?n=1", "corvane://auth/second?n=2",
                "corvane://auth/third?n=3"]
        self.assertEqual(self.delivered(lambda: self.second_start(*urls)), [urls[0]])
        self.assertOnlyTheMainWindow()
        self.assertTrue(self.program.running())

    def test_urls_arrive_as_the_parser_normalises_them(self):
        cases = [
            ('corvane://auth/callback?state="a"&code=1',
             "corvane://auth/callback?state=%22a%22&code=1"),
            ("corvane://auth/a\\b?c\\d", "corvane://auth/a\\b?c\\d"),
            ("corvane://auth/</script>?q=</script><script>window.injected=1</script>",
             "corvane://auth/%3C/script%3E?q=%3C/script%3E%3Cscript%3Ewindow.injected=1"
             "%3C/script%3E"),
            ("corvane://auth/?q=');window.injected=1;//",
             "corvane://auth/?q=');window.injected=1;//"),
            ("corvane://auth/call back?code=a b#frag ment",
             "corvane://auth/call%20back?code=a%20b#frag%20ment"),
            ("corvane://bücher/ünï?name=Zoë&city=東京#ü",
             "corvane://b%C3%BCcher/%C3%BCn%C3%AF?name=Zo%C3%AB&city=%E6%9D%B1%E4%BA%AC"
             "#%C3%BC"),
        ]
        opens = [lambda url=url: self.xdg_open(url) for url, _ in cases]
        self.assertEqual(self.delivered(*opens), [expected for _, expected in cases])

    def test_a_report_with_an_unparsable_url_delivers_nothing(self):
        self.assertEqual(self.delivered(
            lambda: self.second_start("corvane://auth/ok", "corvane://[bad"),
            lambda: self.second_start("corvane://[bad", "corvane://auth/ok"),
            lambda: self.xdg_open("corvane://[bad")), [])

    def test_arguments_of_other_kinds_deliver_nothing(self):
        self.assertEqual(self.delivered(
            lambda: self.second_start("https://corvane.test/app"),
            lambda: self.second_start("/etc/hostname"),
            lambda: self.second_start("relative/file"),
            lambda: self.second_start("--flag"),
            lambda: self.second_start("--help"),
            lambda: self.second_start("mailto:someone@example.test")), [])
        # Among them, the link of the scheme is the first the report holds.
        self.assertEqual(self.delivered(
            lambda: self.second_start("--flag", "https://corvane.test/x", "/etc/hostname",
                                      "corvane://auth/mixed")), ["corvane://auth/mixed"])
        self.assertOnlyTheMainWindow()


class APageWithoutAListener(DeepLinks, unittest.TestCase):
    """The event is dispatched to a page that does not listen: nothing happens."""

    def setUp(self):
        self.program = Program().start()

    def tearDown(self):
        self.program.stop()
        self.program.remove_home()

    def test_nothing_happens_and_nothing_is_said(self):
        mark = self.program.reports.mark()
        self.program.click_element("cmd-no-deep-link-listener")
        quiet_page = SERVICE_PAGE + "?no-deep-link-listener"
        self.program.reports.wait(mark, WAIT, event="loaded", url=quiet_page)

        mark = self.program.reports.mark()
        self.xdg_open(LINK)
        unheard = self.program.reports.wait(mark, WAIT, event="deep-link-unheard", detail=LINK)
        self.assertEqual(unheard["count"], 1)
        self.assertEqual([r for r in self.program.reports.since(mark)
                          if r.get("event") == "deep-link"], [])
        self.assertOnlyTheMainWindow()
        self.assertEqual(self.program.stderr_text(), "")


class TheBundleRegistersFromWhereItLies(DeepLinks, unittest.TestCase):
    """A copy of the bundle in a folder whose name needs quoting registers that place, and
    registers its new place once it has been moved. gio opens the link as desktops and
    browsers do (xdg-open's own fall-back reads only unquoted Exec lines; GIO itself
    refuses an entry whose program path holds a "%")."""

    def setUp(self):
        self.places = tempfile.mkdtemp(prefix="places.", dir=state_path(""))
        self.home = tempfile.mkdtemp(prefix="home.", dir=state_path(""))
        bundle = os.path.dirname(os.path.dirname(os.path.dirname(PROGRAM)))
        self.first = os.path.join(self.places, "Apps with space, 'quote' & more")
        os.makedirs(self.first)
        shutil.copytree(bundle, os.path.join(self.first, "Corvane.app"), symlinks=True)
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.stop()
        shutil.rmtree(self.places, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)

    def start_from(self, folder):
        executable = os.path.join(folder, "Corvane.app/Contents/MacOS", os.path.basename(PROGRAM))
        self.program = Program(home=self.home, program=executable).start()
        entry = read(entry_path(self.home)).splitlines()
        exec_line = "Exec=%s %%u" % key_file_value(exec_argument(os.path.realpath(executable)))
        self.assertIn(exec_line, entry)

    def gio_open(self, url):
        """Opens the link as desktops and browsers do, and waits for its event (gio does
        not wait for the program it starts)."""
        mark = self.program.reports.mark()
        done = self.program.run_beside(GIO, "open", url)
        self.assertEqual(done.returncode, 0, "gio open %r: %r" % (url, done.stderr))
        self.program.reports.wait(mark, WAIT, event="deep-link", detail=url)

    def test_a_moved_bundle_registers_its_new_place(self):
        self.start_from(self.first)
        self.gio_open(LINK)
        self.program.stop()

        moved = os.path.join(self.places, 'Moved "here" $HOME')
        os.rename(self.first, moved)
        self.start_from(moved)
        self.gio_open(LINK + "&moved=1")
        self.assertOnlyTheMainWindow()


if __name__ == "__main__":
    unittest.main()
