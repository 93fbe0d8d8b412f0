"""The main window remembers its size, position and maximized or full-screen state from
one run to the next, starts sanely from a state file that does not fit or cannot be read,
and goes full screen for a page element and for "Toggle Full Screen" without its round
buttons, coming back as it was.

Under X11 this module runs with a window manager (standin/sandbox --wm): without one, X11
windows are never maximized or full screen. Under Wayland (run.py --display wayland) the
compositor manages the window; there the program can neither place its window nor learn
where it lies, so the checks of a remembered place are left out, and sway has no
maximized state.
"""

import json
import os
import unittest

import corvane_e2e as e2e

IDENTIFIER = "com.velmora.desktop"
SCREEN = (0, 0, 1920, 1080)
# The colour of the page's full-screen stage (standin/pages/fullscreen.js).
STAGE_YELLOW = (0xFD, 0xE6, 0x8A)


# Why a Wayland run leaves out the checks of where the window lies.
NO_PLACE = ("a Wayland client cannot place its own window or learn where it lies: the "
            "compositor places it")


def setUpModule():
    if os.environ.get("CORVANE_STANDIN_WM") != "1" and not e2e.on_wayland():
        raise RuntimeError("run this module in standin/sandbox --wm (it needs a window manager)")


def state_file(home):
    return os.path.join(home, ".local", "state", IDENTIFIER, "window-state.json")


def saved_state(home):
    try:
        with open(state_file(home), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def write_state(home, text):
    path = state_file(home)
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def states(window):
    return e2e.display().states(window)


def lights_shown(window):
    return all(centre is not None for centre in e2e.traffic_lights(window))


def lights_gone(window):
    return all(centre is None for centre in e2e.traffic_lights(window))


class WindowStateTestCase(unittest.TestCase):
    """Each test has a home folder of its own, which the runs of the program in it share."""

    def setUp(self):
        self.home = os.path.join(e2e.state_path(""), "home.%s" % self._testMethodName)
        os.makedirs(self.home, exist_ok=True)
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        e2e.Program(home=self.home).remove_home()

    def start(self):
        program = e2e.Program(home=self.home)
        self.programs.append(program)
        return program.start()

    def own_place(self, geometry):
        """A geometry whose place the program itself restores: under Wayland only its
        size is checked (the place's check is reported skipped)."""
        if geometry[0] is not None and e2e.skip_check_on_wayland(
                self, "the window's place %r" % (geometry[:2],), NO_PLACE):
            return (None, None) + tuple(geometry[2:])
        return tuple(geometry)

    def own_place_saved(self, **fields):
        """Fields of the state file, without the place under Wayland (there the program
        saves where it asked to be, not where the compositor put it)."""
        if "x" in fields and e2e.skip_check_on_wayland(self, "the saved place", NO_PLACE):
            fields.pop("x")
            fields.pop("y", None)
        return fields

    def quit(self, program):
        """Ctrl+Q, as a person would; the program ends with status 0."""
        program.key("ctrl+q")
        self.assertEqual(program.wait_exit(), 0, "the program ended after Ctrl+Q")
        program.stop()

    def wait_geometry(self, program, expected, what):
        """Waits until the window's (x, y, width, height) is `expected` (None for a value
        that may be anything)."""
        def check():
            now = e2e.geometry(program.window)
            return now if all(e is None or e == n for e, n in zip(expected, now)) else None
        try:
            return e2e.wait_until(program.while_running(check, what), e2e.WAIT, interval=0.1,
                                  what=what)
        except TimeoutError as e:
            raise AssertionError("%s; the window is at %r" % (e, e2e.geometry(program.window)))

    def wait_saved(self, program, what, **expected):
        """Waits until the state file holds the expected values; returns what it holds."""
        def check():
            state = saved_state(self.home)
            return state if state and all(state.get(k) == v for k, v in expected.items()) \
                else None
        try:
            return e2e.wait_until(program.while_running(check, what), e2e.WAIT, interval=0.1,
                                  what=what)
        except TimeoutError as e:
            raise AssertionError("%s; the file holds %r" % (e, saved_state(self.home)))

    def wait_maximized(self, program, maximized):
        def check():
            return ("maximized" in states(program.window)) == maximized
        e2e.wait_until(program.while_running(check, "the window's maximized state"), e2e.WAIT,
                       what="the window %smaximized" % ("" if maximized else "not "))

    def click_round_button(self, program, index, what):
        """Clicks the red (0) or green (2) button once it is drawn."""
        centre = e2e.wait_until(lambda: e2e.traffic_lights(program.window)[index], e2e.WAIT,
                                what=what)
        e2e.display().click(*program.to_screen(*centre))

    def click_zoom_button(self, program):
        self.click_round_button(program, 2, "the green zoom button")


class RememberedState(WindowStateTestCase):
    def test_size_and_position_come_back_at_the_next_start(self):
        program = self.start()
        e2e.display().resize_window(program.window, 1000, 700)
        e2e.display().move_window(program.window, 300, 200)
        self.wait_geometry(program, (300, 200, 1000, 700), "the window resized and moved")
        # Closed at once, with the close button: closing the window saves what it is then,
        # whether or not the save that follows each change has come yet.
        self.click_round_button(program, 0, "the red close button")
        self.assertEqual(program.wait_exit(), 0, "the program ended with its window")
        program.stop()

        program = self.start()
        self.wait_geometry(program, self.own_place((300, 200, 1000, 700)),
                           "the window where it was left")
        self.assertEqual(program.loaded["viewport"]["width"], 1000)
        mode = os.stat(state_file(self.home)).st_mode & 0o777
        folder_mode = os.stat(os.path.dirname(state_file(self.home))).st_mode & 0o777
        self.assertEqual((oct(mode), oct(folder_mode)), (oct(0o600), oct(0o700)))
        self.quit(program)

    def test_maximized_comes_back_over_the_users_size(self):
        program = self.start()
        e2e.display().resize_window(program.window, 1000, 700)
        self.wait_geometry(program, (None, None, 1000, 700), "the window resized")
        self.wait_saved(program, "the new size saved", width=1000, height=700)
        if e2e.skip_check_on_wayland(self, "maximized", "sway has no maximized state: it "
                                     "tiles windows instead"):
            self.quit(program)
            return
        self.click_zoom_button(program)
        self.wait_maximized(program, True)
        self.wait_geometry(program, SCREEN, "the window filling the screen")
        # Ctrl+Q at once: quitting saves the state as it is then.
        self.quit(program)
        # The size kept is the user's, not the maximized one.
        self.assertEqual({k: saved_state(self.home)[k] for k in ("maximized", "width", "height")},
                         {"maximized": True, "width": 1000, "height": 700})

        program = self.start()
        self.wait_maximized(program, True)
        self.wait_geometry(program, SCREEN, "the window maximized again")
        self.click_zoom_button(program)
        self.wait_maximized(program, False)
        self.wait_geometry(program, (None, None, 1000, 700), "the user's size back")
        self.wait_saved(program, "the normal state saved", maximized=False, width=1000,
                        height=700)
        self.quit(program)

    def test_state_files_that_do_not_fit_start_sanely_and_are_replaced(self):
        cases = [
            # (what, file's text, expected geometry, what the next save writes)
            ("a place on no monitor: centred",
             '{"width": 1000, "height": 700, "x": 5000, "y": 4000}',
             (460, 190, 1000, 700), dict(width=1000, height=700, x=460, y=190)),
            ("a size below the minimum: the minimum",
             '{"width": 300, "height": 200, "x": 50, "y": 60}',
             (50, 60, 800, 600), dict(width=800, height=600, x=50, y=60)),
            ("a malformed file: the configured size",
             '{"width": 1000, "height": ',
             (None, None, 1280, 800), dict(width=1280, height=800)),
        ]
        for what, text, geometry, saved in cases:
            with self.subTest(what):
                write_state(self.home, text)
                program = self.start()
                self.wait_geometry(program, self.own_place(geometry), what)
                # Under Wayland the place is no part of the state the program restores: a
                # file whose size fits is kept as it is.
                written = json.loads(text) if text.endswith("}") else {}
                fits_but_for_its_place = ((written.get("width"), written.get("height")) ==
                                          (saved["width"], saved["height"]))
                if not (fits_but_for_its_place and e2e.skip_check_on_wayland(
                        self, "the file replaced", NO_PLACE)):
                    self.wait_saved(program, "a good file in place of the one that did not fit",
                                    maximized=False, fullscreen=False,
                                    **self.own_place_saved(**saved))
                self.quit(program)
                self.assertEqual(program.stderr_text(), "")


class FullScreen(WindowStateTestCase):
    """Full screen fills the screen without the round buttons, and gives the window back
    as it was."""

    # Away from the corner where the window manager puts a new window, so that coming
    # back "as it was" is seen.
    PLACE = (300, 150, 1280, 800)

    def start_placed(self):
        program = self.start()
        e2e.display().move_window(program.window, *self.PLACE[:2])
        self.wait_geometry(program, self.PLACE, "the window moved")
        self.wait_saved(program, "the place saved",
                        **self.own_place_saved(x=self.PLACE[0], y=self.PLACE[1]))
        e2e.wait_until(lambda: lights_shown(program.window), e2e.WAIT,
                       what="the round buttons")
        return program

    def assert_full_screen(self, program, what):
        self.wait_geometry(program, SCREEN, what)
        e2e.wait_until(lambda: lights_gone(program.window), e2e.WAIT,
                       what="the round buttons to go")

    def assert_back(self, program, what, place=None):
        """The window out of full screen, at `place` (where it was before it went full
        screen, by default: the window manager or compositor gives it back)."""
        self.wait_geometry(program, place or self.PLACE, what)
        e2e.wait_until(lambda: lights_shown(program.window), e2e.WAIT,
                       what="the round buttons back")
        self.assertNotIn("fullscreen", states(program.window))

    def test_page_element_fills_the_screen_until_the_page_or_the_user_leaves(self):
        program = self.start_placed()
        ways_out = [
            ("Escape", lambda: program.key("Escape")),
            # The stage calls document.exitFullscreen() when clicked.
            ("a click on the stage", lambda: e2e.display().click(960, 540)),
            # The window leaves full screen, and WebKit takes the page out of it.
            ("F11", lambda: program.key("F11")),
        ]
        for what, leave in ways_out:
            with self.subTest(what):
                mark = program.reports.mark()
                program.click_element("fullscreen-button")
                program.reports.wait(mark, event="fullscreen", element="fullscreen-stage")
                # The page's viewport becomes the screen (WebKit tells the page it is full
                # screen before the window has grown: the reports come in either order).
                program.reports.wait(mark, event="resize", width=SCREEN[2], height=SCREEN[3])
                self.assert_full_screen(program, "the page's element filling the screen")

                # The stage is drawn over the whole screen, corners included.
                def stage_drawn():
                    image = e2e.window_image(program)
                    return all(e2e.near(image.pixel(x, y), STAGE_YELLOW, 8)
                               for x, y in ((5, 5), (960, 540), (1914, 1074)))
                e2e.wait_until(stage_drawn, e2e.WAIT, interval=0.2,
                               what="the stage on the whole screen")

                mark = program.reports.mark()
                leave()
                program.reports.wait(mark, event="fullscreen", element=None)
                self.assert_back(program, "the window back where it was after " + what)
                # A page's full screen is the page's: the file keeps the window's own.
                state = saved_state(self.home)
                self.assertEqual((state["width"], state["height"], state["fullscreen"]),
                                 self.PLACE[2:] + (False,))
                if not e2e.skip_check_on_wayland(self, "the saved place", NO_PLACE):
                    self.assertEqual((state["x"], state["y"]), self.PLACE[:2])
        self.quit(program)

    def test_f11_and_the_view_menu_toggle_full_screen(self):
        program = self.start_placed()
        program.key("F11")
        self.assert_full_screen(program, "F11 making the window full screen")
        self.assertIn("fullscreen", states(program.window))
        # The user's full screen is remembered, over the normal size and place.
        self.wait_saved(program, "full screen saved", fullscreen=True, width=1280, height=800,
                        **self.own_place_saved(x=self.PLACE[0], y=self.PLACE[1]))
        program.key("F11")
        self.assert_back(program, "F11 again giving the window back")
        self.wait_saved(program, "full screen left", fullscreen=False)

        # View is the fourth menu; its first item, highlighted as it opens, is "Toggle
        # Full Screen".
        e2e.choose_from_menu(program.window, "Right", "Right", "Right", "Return")
        self.assert_full_screen(program, "the View menu making the window full screen")
        e2e.choose_from_menu(program.window, "Right", "Right", "Right", "Return")
        self.assert_back(program, "the View menu giving the window back")
        self.quit(program)

    def test_the_windows_full_screen_comes_back_at_the_next_start(self):
        program = self.start_placed()
        program.key("F11")
        self.assert_full_screen(program, "F11 making the window full screen")
        self.wait_saved(program, "full screen saved", fullscreen=True)
        self.quit(program)

        program = self.start()
        self.assert_full_screen(program, "the window full screen again, without its buttons")
        self.assertIn("fullscreen", states(program.window))
        program.key("F11")
        self.assert_back(program, "the window's own size and place after full screen",
                         self.own_place(self.PLACE))
        self.quit(program)


if __name__ == "__main__":
    unittest.main()
