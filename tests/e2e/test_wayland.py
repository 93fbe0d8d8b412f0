"""The main window under a Wayland compositor: sway, headless, whose tree (swaymsg) says
what it made of the window, and the program's own protocol log (WAYLAND_DEBUG on its
standard error), which says what the program asked for.

Each test has a sway of its own (wayland.py). Where sway is missing or cannot start the
tests are skipped, and fail when CI is set."""

import json
import os
import re
import shutil
import tempfile
import time
import unittest

import corvane_e2e as e2e
from wayland import Sway, Unavailable

APP_ID = "com.velmora.desktop"


def sway_or_skip(test):
    """A headless sway of the test's own, with an output of 1280x800."""
    try:
        return Sway()
    except Unavailable as e:
        reason = str(e)
    if os.environ.get("CI"):
        test.fail(reason)
    test.skipTest(reason)


class WaylandProgram(e2e.Program):
    """The program on the compositor's display alone (no X11), logging its protocol."""

    def __init__(self, sway, display, **kwargs):
        super().__init__(**kwargs)
        self.sway = sway
        self.display = display

    def environment(self):
        env = super().environment()
        env.pop("DISPLAY", None)
        env.update(GDK_BACKEND="wayland", XDG_RUNTIME_DIR=self.sway.runtime,
                   WAYLAND_DISPLAY=self.display, WAYLAND_DEBUG="client")
        return env

    def start_on_wayland(self):
        """Starts the program and waits for the page's load report and its window in
        sway's tree; returns that window."""
        mark = self.reports.mark()
        self.start_process()
        try:
            wait = lambda predicate, what: e2e.wait_until(
                self.while_running(predicate, what), e2e.START_TIMEOUT, what=what)
            self.loaded = wait(lambda: self.reports.find(mark, event="loaded",
                                                         url=e2e.SERVICE_PAGE),
                               "the service page's load report")
            return wait(lambda: next(iter(self.sway.views(self.process.pid)), None),
                        "the window in sway's tree")
        except (TimeoutError, e2e.ProgramEnded) as e:
            raise type(e)("%s; the program's standard error ends: %r" %
                          (e, self.stderr_text()[-4000:])) from None

    def requests(self, pattern):
        """The requests of the program's protocol log that match the pattern."""
        return [line for line in self.stderr_text().splitlines()
                if " -> " in line and re.search(pattern, line)]

    def other_lines(self):
        """Standard error without the protocol log."""
        return [line for line in self.stderr_text().splitlines()
                if line.strip() and not re.match(r"\[\s*\d+\.\d+\]", line)]


class OnSway(unittest.TestCase):
    def setUp(self):
        self.sway = sway_or_skip(self)
        self.addCleanup(self.sway.stop)

    def program(self, display=None, state=None):
        program = WaylandProgram(self.sway, display or self.sway.socket)
        self.addCleanup(program.remove_home)
        self.addCleanup(program.stop)
        if state is not None:
            folder = os.path.join(program.home, ".local/state", APP_ID)
            os.makedirs(folder, mode=0o700)
            with open(os.path.join(folder, "window-state.json"), "w", encoding="utf-8") as f:
                json.dump(state, f)
        return program

    def test_the_window_is_matched_to_its_entry_and_draws_its_own_decorations(self):
        # WAYLAND_DISPLAY as the absolute path of the socket in the runtime folder, which
        # the confined web content reaches all the same.
        program = self.program()
        view = program.start_on_wayland()
        self.assertEqual(view["app_id"], APP_ID)
        self.assertEqual(view["name"], "Corvane")
        # Sway draws no title bar or border of its own for the window.
        self.assertEqual(view["border"], "csd")
        self.assertTrue(program.requests(r'xdg_toplevel@\d+\.set_app_id\("%s"\)' % APP_ID))
        self.assertTrue(program.requests(r"org_kde_kwin_server_decoration@\d+\.request_mode\(1\)"))
        self.assertEqual(program.requests(r"server_decoration@\d+\.request_mode\(2\)"), [])
        self.assertEqual([l for l in program.other_lines() if "unconfined" in l], [])

    def test_leaving_a_restored_full_screen_gives_back_the_users_own_size(self):
        program = self.program(state={"width": 1000, "height": 700, "maximized": False,
                                      "fullscreen": True})
        view = program.start_on_wayland()
        self.assertEqual(view["fullscreen_mode"], 1)
        self.assertTrue(self.sway.message("[pid=%d] fullscreen disable" % program.process.pid))
        size = lambda v: (v["rect"]["width"], v["rect"]["height"])
        normal = e2e.wait_until(
            lambda: next((v for v in self.sway.views(program.process.pid)
                          if v["fullscreen_mode"] == 0), None),
            e2e.WAIT, what="the window to leave full screen")
        self.assertEqual(size(normal), (1000, 700))
        path = os.path.join(program.home, ".local/state", APP_ID, "window-state.json")

        def saved():
            try:
                with open(path, encoding="utf-8") as f:
                    state = json.load(f)
            except (OSError, ValueError):
                return None
            return state if not state["fullscreen"] else None
        state = e2e.wait_until(saved, e2e.WAIT, what="the state out of full screen saved")
        self.assertEqual((state["width"], state["height"]), (1000, 700))

    def test_a_second_start_hands_over_its_activation_token(self):
        program = self.program()
        program.start_on_wayland()
        for variable in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            with self.subTest(variable=variable):
                token = "corvane-e2e-%s-%d" % (variable.lower(), time.monotonic_ns())
                second = program.run_beside(program.program, "corvane://open/token",
                                            **{variable: token})
                self.assertEqual(second.returncode, 0, second.stderr[-2000:])
                e2e.wait_until(
                    lambda: program.requests(r'xdg_activation_v1@\d+\.activate\("%s",' % token),
                    e2e.WAIT, what="the window activated with the token")

    def test_a_display_outside_the_runtime_folder_runs_the_content_unconfined(self):
        outside = tempfile.mkdtemp(prefix="display.", dir=e2e.state_path(""))
        self.addCleanup(shutil.rmtree, outside, True)
        link = os.path.join(outside, "compositor")
        os.symlink(self.sway.socket, link)
        program = self.program(display=link)
        view = program.start_on_wayland()
        self.assertEqual(view["app_id"], APP_ID)
        said = [l for l in program.other_lines() if "unconfined" in l]
        self.assertEqual(said,
                         ["web content runs unconfined: the Wayland display %s lies outside "
                          "XDG_RUNTIME_DIR (%s), which is all of it the confined web content "
                          "can see" % (link, self.sway.runtime)])
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
