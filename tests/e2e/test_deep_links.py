"""Deep links: a corvane: URL opened on the desktop reaches the page of the running program
as one "deep-link" event.

These tests run with the real /usr/bin/xdg-open (the sandbox's --no-open-recorder), and
each program has a fresh home folder, into which it registers itself when it starts: the
desktop entry, the icon, and the entry as the scheme's default handler. xdg-open and gio
then find the entry there, start the program's executable with the URL, and that second
process hands the URL to the running program over the session bus and ends.

The stand-in page numbers the events it receives (`count`). A test brackets what it
opens between two sentinel links, so that it sees every event in between, and only those.

A link reaches the page only once the window shows a page of the service that has
finished loading: a link that starts the program, or that comes while the window shows
the program's own page (the service stopped) or reloads, waits for it, in order, at most
LIMIT of them. Under X11 the module runs with a window manager (standin/sandbox --wm),
which says which window is in front and which has the focus; under Wayland (run.py
--display wayland) the compositor says it.
"""

import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from corvane_e2e import (PROGRAM, SERVICE_PAGE, Program, Reports, Service, display, geometry,
                         on_wayland, skip_check_on_wayland, state_path, wait_own_page,
                         wait_until, xdotool)

APP_ID = "com.velmora.desktop"
XDG_OPEN = "/usr/bin/xdg-open"
GIO = "/usr/bin/gio"
LINK = "corvane://auth/callback?code=1"
# How long a link may take to reach the page on a busy machine.
WAIT = 30.0
# How many links the program holds at most while its page cannot take them (README).
LIMIT = 16
# The service back, the program's next attempt may be up to a minute away (a network
# change makes it try at once); the rest is room for a busy machine.
COMES_BACK = 150.0
# xdg-open takes its own way (desktop entry, mimeapps.list) whatever the desktop.
GENERIC_DESKTOP = {"XDG_CURRENT_DESKTOP": "X-Generic"}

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
    """Every visible window of the program's class (its app_id under Wayland) on the
    display, of any process."""
    return display().app_windows(APP_ID)


def root_windows(name):
    """The window ids of a property of the root window that the window manager keeps
    (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST_STACKING: bottom to top)."""
    out = subprocess.run(["xprop", "-root", name], capture_output=True, text=True,
                         timeout=10).stdout
    _, _, ids = out.partition("#")
    return [int(w, 16) for w in ids.replace(",", " ").split() if w.startswith("0x")]


def in_front_with_focus(window):
    """Whether the window manager has the window on top of every other and focused."""
    if on_wayland():
        # Sway raises a floating window when it is clicked, not when it is activated: the
        # focus is what it gives a window that asks to come to the front.
        return display().has_focus(window)
    stacking = root_windows("_NET_CLIENT_LIST_STACKING")
    return (root_windows("_NET_ACTIVE_WINDOW") == [window] and bool(stacking)
            and stacking[-1] == window)


def deep_link_reports(reports):
    return [r for r in reports if r.get("event") == "deep-link"]


class DeepLinks:
    """What the tests of a running program share."""

    sentinels = itertools.count()

    def second_start(self, *arguments, program=None, variables=None):
        """Starts the program again with the arguments (and environment variables), as the
        desktop would for a link; it must hand them over and end at once with status 0,
        saying nothing."""
        done = self.program.run_beside(program or self.program.program, *arguments,
                                       **(variables or {}))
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

    def handled_so_far(self):
        """Returns once the program has handled every link handed to it so far: a call on
        the session bus that its event loop answers after the openings before it."""
        done = self.program.run_beside(
            "gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
            "/" + APP_ID.replace(".", "/"), "--method", "org.gtk.Actions.List")
        self.assertEqual(done.returncode, 0, done.stderr)

    def arrivals(self, mark, count, timeout=WAIT):
        """The "deep-link" events the page reported after mark, once there are `count` of
        them: (detail, number in its document) each, in the order the page received them
        (its reports may reach the server in another)."""
        def found():
            events = deep_link_reports(self.program.reports.since(mark))
            return events if len(events) >= count else None
        events = wait_until(found, timeout, what="%d deep-link events" % count)
        return sorted(((e["detail"], e["count"]) for e in events), key=lambda e: e[1])


class DeepLinksReachThePage(DeepLinks, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # The program's own xdg-open takes the same way as the tests'.
        cls.program = Program(env=GENERIC_DESKTOP).start()

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.program.remove_home()

    def test_a_link_of_the_scheme_on_the_page_comes_back_to_it(self):
        """The page's own corvane: link goes straight to the program's deep-link delivery,
        which hands it back to the page as one event, as a link from the desktop would be;
        nothing starts the program a second time."""
        link = "corvane://auth/from-the-page?n=1"

        def follow():
            mark = self.program.reports.mark()
            self.program.click_element("cmd-own-scheme")
            self.program.reports.wait(mark, WAIT, event="deep-link", detail=link)
        self.assertEqual(self.delivered(follow), [link])
        self.assertOnlyTheMainWindow()

    def test_the_program_registered_itself_in_its_home(self):
        home = self.program.home
        entry = read(entry_path(home)).splitlines()
        self.assertEqual(entry[0], "[Desktop Entry]")
        executable = os.path.realpath(PROGRAM)
        self.assertIn("Exec=%s %%u" % key_file_value(exec_argument(executable)), entry)
        self.assertIn("MimeType=x-scheme-handler/corvane;", entry)
        self.assertIn("Icon=" + APP_ID, entry)
        # Menus that group by category put it with the Internet programs, not under "Other".
        self.assertIn("Categories=Network;", entry)
        self.assertIn("Comment=Corvane in a window of its own", entry)
        self.assertIn("StartupNotify=true", entry)
        # The class the entry names is the class of the program's window (its app_id
        # under Wayland).
        if on_wayland():
            self.assertEqual(display().app_id(self.program.window), APP_ID)
        else:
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
        # Nothing more came of it by the time a later link has been dispatched.
        later = LINK + "&later=1"
        self.xdg_open(later)
        unheard = self.program.reports.wait(mark, WAIT, event="deep-link-unheard", detail=later)
        self.assertEqual(unheard["count"], 2)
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


class ALinkThatStartsTheProgram(DeepLinks, unittest.TestCase):
    """No program runs: xdg-open starts it for the link, through the desktop entry that
    an earlier run registered in the home folder."""

    def setUp(self):
        registering = Program().start()
        registering.stop()
        self.home = registering.home
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def test_it_arrives_once_after_the_start(self):
        mark = Reports().mark()
        self.program = Program(home=self.home, env=GENERIC_DESKTOP)
        self.program.start(through=[XDG_OPEN, LINK])
        # The first event of the page that reported its load, and the only one: the next
        # link is its second.
        self.assertEqual(self.arrivals(mark, 1), [(LINK, 1)])
        self.assertEqual(self.sentinel(), 2)
        self.assertEqual(len(deep_link_reports(self.program.reports.since(mark))), 2)
        self.assertOnlyTheMainWindow()


class LinksThePageCannotTakeYet(DeepLinks, unittest.TestCase):
    """Links that come while the window shows the program's own page (the service
    stopped) or reloads its page wait for the service's page."""

    def setUp(self):
        Service.start()
        self.program = Program().start()

    def tearDown(self):
        hold = state_path("hold-app")
        if os.path.exists(hold):
            os.remove(hold)
        Service.start()
        self.program.stop()
        self.program.remove_home()

    def show_own_page(self):
        """Stops the service and reloads: the window shows the program's page. The page
        before has had a link, so that one it got now would not count as its first."""
        self.sentinel()
        Service.stop()
        self.program.key("ctrl+r")
        wait_own_page(self.program)

    def bring_service_back(self, mark):
        """Starts the service again; a change of the network makes the program try again
        at once (its timer would, later). Returns the reloaded page's load report."""
        Service.start()
        route = ["198.51.100.0/24", "dev", "veth0"]
        subprocess.run(["ip", "route", "add", *route], check=True, timeout=10)
        subprocess.run(["ip", "route", "del", *route], check=True, timeout=10)
        return self.program.reports.wait(mark, COMES_BACK, event="loaded", url=SERVICE_PAGE)

    def test_links_while_its_own_page_shows_arrive_in_order_once_it_is_back(self):
        self.show_own_page()
        mark = self.program.reports.mark()
        links = ["corvane://auth/first?n=1", "corvane://auth/second?n=2",
                 "corvane://auth/third?n=3"]
        for url in links:
            self.xdg_open(url)
        self.handled_so_far()
        self.bring_service_back(mark)
        # The first three events of the page that came back, in order; then nothing else.
        self.assertEqual(self.arrivals(mark, 3), [(url, n) for n, url in enumerate(links, 1)])
        self.assertEqual(self.sentinel(), 4)
        self.assertOnlyTheMainWindow()

    def test_beyond_the_limit_the_newest_arrive(self):
        self.show_own_page()
        mark = self.program.reports.mark()
        links = ["corvane://auth/link?n=%d" % n for n in range(1, LIMIT + 5)]
        for url in links:
            self.second_start(url)
        self.handled_so_far()
        self.bring_service_back(mark)
        newest = links[-LIMIT:]
        self.assertEqual(self.arrivals(mark, LIMIT),
                         [(url, n) for n, url in enumerate(newest, 1)])
        self.assertEqual(self.sentinel(), LIMIT + 1)

    def test_a_link_during_a_reload_arrives_once_after_it(self):
        self.assertGreaterEqual(self.sentinel(), 1)
        mark = self.program.reports.mark()
        hold = state_path("hold-app")
        open(hold, "w").close()
        try:
            self.program.key("ctrl+r")
            self.program.reports.wait(mark, WAIT, event="page-held")
            self.xdg_open(LINK)
            self.handled_so_far()
        finally:
            os.remove(hold)
        self.program.reports.wait(mark, WAIT, event="loaded", url=SERVICE_PAGE)
        # The reloaded page's first event (the page before it had one already, so a link
        # that reached it would count 2 or more), and nothing more.
        self.assertEqual(self.arrivals(mark, 1), [(LINK, 1)])
        self.assertEqual(self.sentinel(), 2)
        self.assertEqual(len(deep_link_reports(self.program.reports.since(mark))), 2)


class ASecondStartWithoutALink(DeepLinks, unittest.TestCase):
    """The user starts Corvane again from the desktop's menu while it runs: the running
    window comes to the front with the focus, and nothing else opens."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program().start()

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.program.remove_home()

    def setUp(self):
        if not on_wayland():
            self.assertEqual(os.environ.get("CORVANE_STANDIN_WM"), "1",
                             "this module runs with a window manager (standin/sandbox --wm)")
        self.cover = None

    def tearDown(self):
        if self.cover is not None:
            self.cover.kill()
            self.cover.wait(10)

    def cover_the_window(self):
        """Another program's window over the program's, with the focus."""
        x, y, width, height = geometry(self.program.window)
        if on_wayland():
            self.cover_on_wayland(x, y, width, height)
            return
        self.cover = subprocess.Popen(
            ["xmessage", "-geometry", "%dx%d+%d+%d" % (width, height, x, y), "in front"],
            env=self.program.environment(), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        wait_until(lambda: (not in_front_with_focus(self.program.window)
                            and root_windows("_NET_ACTIVE_WINDOW")
                            not in ([], [self.program.window])),
                   WAIT, what="another window in front with the focus")

    # A window of another program: GTK's, from Python, which sway gives the focus as it
    # maps it; the compositor puts it over the program's.
    COVER = """
import sys
from gi.repository import GLib
GLib.set_prgname(sys.argv[1])
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="in front")
window.set_default_size(int(sys.argv[2]), int(sys.argv[3]))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""
    COVER_ID = "corvane-e2e-cover"

    def cover_on_wayland(self, x, y, width, height):
        self.cover = subprocess.Popen(
            [sys.executable, "-c", self.COVER, self.COVER_ID, str(width), str(height)],
            env=self.program.environment(), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        cover = wait_until(lambda: display().app_windows(self.COVER_ID), WAIT,
                           what="the other program's window")[0]
        display().move_window(cover, x, y)
        wait_until(lambda: (not in_front_with_focus(self.program.window)
                            and in_front_with_focus(cover)),
                   WAIT, what="another window in front with the focus")

    def start_from_the_menu(self):
        """A second start as the desktop's menu makes it: under Wayland with the
        activation token the compositor gave the menu."""
        self.second_start(variables=display().launch_environment())

    def assertRaisedAndNothingElse(self, before, mark):
        wait_until(lambda: in_front_with_focus(self.program.window), WAIT,
                   what="the program's window in front with the focus")
        skip_check_on_wayland(self, "on top of the other window", "sway raises a floating "
                              "window when it is clicked, not when it is activated")
        self.assertOnlyTheMainWindow()
        self.assertTrue(self.program.running())
        # The page stayed as it was: no event (the next link is the next after the one
        # before), and by the time that link has reached it, no new load either.
        self.assertEqual(self.sentinel(), before + 1)
        self.assertIsNone(self.program.reports.find(mark, event="loaded"))

    def test_a_covered_window_comes_to_the_front(self):
        before = self.sentinel()
        mark = self.program.reports.mark()
        self.cover_the_window()
        self.start_from_the_menu()
        self.assertRaisedAndNothingElse(before, mark)

    def test_a_minimized_window_comes_back_to_the_front(self):
        if skip_check_on_wayland(self, "minimized", "sway has no minimized state, and Wayland "
                                 "lets no other client minimize a window"):
            return
        before = self.sentinel()
        mark = self.program.reports.mark()
        self.cover_the_window()
        xdotool("windowminimize", "--sync", self.program.window)
        self.start_from_the_menu()
        self.assertRaisedAndNothingElse(before, mark)


if __name__ == "__main__":
    unittest.main()
