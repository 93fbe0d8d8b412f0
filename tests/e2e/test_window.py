"""The main window: size and size limits, the round buttons over the page, the page
flags, a quiet standard error, moving it by the page's drag region, and the process
ending with the window. Under X11 and under Wayland (run.py --display)."""

import re
import subprocess
import unittest

import corvane_e2e as e2e


class MainWindow(e2e.ProgramTestCase):
    def test_opens_one_window_of_1280_by_800(self):
        self.assertEqual(len(self.program.windows()), 1, "visible top-level windows")
        _, _, width, height = e2e.geometry(self.program.window)
        self.assertEqual((width, height), (1280, 800))
        viewport = self.program.loaded["viewport"]
        self.assertEqual((viewport["width"], viewport["height"]), (1280, 800),
                         "the page fills the whole window, title bar area included")

    def test_cannot_be_made_smaller_than_800_by_600(self):
        window = self.program.window
        if not e2e.skip_check_on_wayland(self, "the size hints",
                                         "X11 size hints: Wayland has none a test can read"):
            self.assertRegex(e2e.normal_hints(window), r"minimum size: 800 by 600")
        shown = e2e.display()
        try:
            shown.resize_window(window, 400, 300)
            size = e2e.wait_until(
                lambda: (lambda g: g[2:] if g[2] >= 800 and g[3] >= 600 else None)(
                    e2e.geometry(window)), e2e.WAIT, what="the window to keep 800x600")
            self.assertGreaterEqual(size[0], 800)
            self.assertGreaterEqual(size[1], 600)
        finally:
            shown.resize_window(window, 1280, 800)
            e2e.wait_until(lambda: e2e.geometry(window)[2:] == (1280, 800), e2e.WAIT,
                           what="the window back at 1280x800")

    def test_window_manager_gets_the_icon_in_small_sizes(self):
        # Task bars and switchers draw 16 to 128 pixels; the 512-pixel original would only
        # make showing the window slower.
        if e2e.skip_check_on_wayland(self, "the window's icon",
                                     "a Wayland window carries no icon: the compositor "
                                     "takes it from the desktop entry its app_id names"):
            return
        result = subprocess.run(["xprop", "-id", str(self.program.window), "_NET_WM_ICON"],
                                capture_output=True, text=True, timeout=10)
        sizes = [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)",
                                                           result.stdout)]
        self.assertEqual(sizes, [(128, 128), (64, 64), (48, 48), (32, 32), (16, 16)])

    def test_round_buttons_are_drawn_over_the_page(self):
        e2e.save_screenshot("main-window")
        red, yellow, green = e2e.traffic_lights(self.program.window)
        self.assertIsNotNone(red, "red close button in the top left corner")
        self.assertIsNotNone(yellow, "yellow minimize button")
        self.assertIsNotNone(green, "green zoom button")
        # Left to right, on one line, about 20 pixels apart, 12 pixels in from the
        # window's top left corner (centres at 12 + half a 14-pixel button).
        self.assertAlmostEqual(yellow[0] - red[0], 20, delta=3)
        self.assertAlmostEqual(green[0] - yellow[0], 20, delta=3)
        for centre in (red, yellow, green):
            self.assertAlmostEqual(centre[1], red[1], delta=1.5)
        self.assertAlmostEqual(red[0], 19, delta=4)
        self.assertAlmostEqual(red[1], 19, delta=4)
        # Round and about 14 pixels wide: as wide as tall, filling about pi/4 of its box.
        x, y, _, _ = e2e.geometry(self.program.window)
        points = e2e.screenshot(x, y, 160, 64).find(e2e.CLOSE_RED)
        width = max(p[0] for p in points) - min(p[0] for p in points) + 1
        height = max(p[1] for p in points) - min(p[1] for p in points) + 1
        self.assertAlmostEqual(width, 14, delta=3)
        self.assertAlmostEqual(height, width, delta=1)
        self.assertAlmostEqual(len(points) / (width * height), 0.785, delta=0.1)
        # The page is drawn under the title bar: right of the buttons, at their height,
        # the drag region's colour shows, and no title text is drawn over it. Right after
        # the load a part of that strip may still show the window's background for a
        # moment, until the web view's next frame covers it.
        x, y, _, _ = e2e.geometry(self.program.window)

        def page_behind_title_bar():
            strip = e2e.screenshot(x + 90, y, 600, 36)
            behind = strip.find(e2e.DRAG_REGION_BLUE, tolerance=8)
            return len(behind) > 0.98 * strip.width * strip.height

        e2e.wait_until(page_behind_title_bar, e2e.WAIT,
                       what="the title bar area to show the page and nothing else")

    def test_zoom_keys_do_nothing(self):
        # Page zoom would change the viewport's size in CSS pixels, which the page
        # reports (as it does for the window resizes of the size-limit test). A zoom
        # level outlives a reload, which comes after the keys (three steps in, two out)
        # and reports the viewport it finds.
        program = self.program
        mark = program.reports.mark()
        program.key("ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus",
                    "ctrl+KP_Subtract", "ctrl+r")
        again = program.reports.wait(mark, event="loaded", url=e2e.SERVICE_PAGE)
        e2e.wait_until(program.page_painted, e2e.WAIT, what="the reloaded page's paint")
        self.assertEqual((again["viewport"]["width"], again["viewport"]["height"]),
                         (1280, 800))
        resized = [r for r in program.reports.since(mark) if r["event"] == "resize"]
        self.assertEqual(resized, [])

    def test_the_window_is_named_after_the_product(self):
        # What window lists and Alt+Tab show (the EWMH name, and the ICCCM one for older
        # window managers), and what a screen reader says; the test of the round buttons
        # checks that the name is not drawn over the page.
        # Under Wayland, the title the compositor has.
        window = self.program.window
        if e2e.on_wayland():
            self.assertEqual(e2e.display().title(window), "Corvane")
        else:
            self.assertEqual(e2e.x_property(window, "_NET_WM_NAME"),
                             '_NET_WM_NAME(UTF8_STRING) = "Corvane"')
            self.assertEqual(e2e.x_property(window, "WM_NAME"), 'WM_NAME(STRING) = "Corvane"')
        self.assertEqual(e2e.frame_names(self.program.process.pid), ["Corvane"])

    def test_flags_and_class_before_and_after_load(self):
        loaded = self.program.loaded
        self.assertEqual(loaded["early"]["desktop"], True)
        self.assertEqual(loaded["early"]["authSession"], True)
        self.assertEqual(loaded["late"], {"desktop": True, "authSession": True,
                                          "macApp": True, "dragInit": True})

    def test_normal_start_writes_nothing_to_standard_error(self):
        # The start's update check finds nothing to install, silently. Once "Check for
        # Updates…" has answered (in a dialog), that check is over too: the two never
        # overlap.
        program = self.program
        e2e.choose_from_menu(program.window, "End", "Up", "Return")
        dialogs = lambda: [w for w in program.windows() if w != program.window]
        dialog = e2e.wait_until(dialogs, e2e.WAIT, what="the update check's dialog")[0]
        e2e.display().focus(dialog)
        e2e.display().key("Return")
        e2e.wait_until(lambda: not dialogs(), e2e.WAIT, what="the dialog to close")
        self.assertEqual(program.stderr_text(), "")


class WindowMoves(e2e.ProgramTestCase):
    def test_a_press_in_a_drag_region_moves_the_window(self):
        # Under Wayland the compositor moves the window (xdg_toplevel.move): its tree says
        # where the window went.
        program = self.program
        before, after = program.drag_window(*program.element_point("drag-text", fx=0.2))
        e2e.save_screenshot("after-window-move")
        self.assertAlmostEqual(after[0] - before[0], 120, delta=12)
        self.assertAlmostEqual(after[1] - before[1], 70, delta=12)


class Ending(unittest.TestCase):
    def test_quit_from_the_keyboard_ends_the_process(self):
        program = e2e.Program().start()
        try:
            program.key("ctrl+q")
            self.assertEqual(program.wait_exit(), 0, "the process ended, successfully")
            self.assertEqual(program.stderr_text(), "")
        finally:
            program.stop()
            program.remove_home()

    def test_clicking_the_close_button_ends_the_process(self):
        program = e2e.Program().start()
        try:
            red, _, _ = e2e.traffic_lights(program.window)
            self.assertIsNotNone(red, "red close button")
            e2e.display().click(*program.to_screen(*red))
            status = program.wait_exit()
            self.assertIsNotNone(status, "the process ended after its window was closed")
            self.assertEqual(status, 0)
            self.assertEqual(program.stderr_text(), "")
        finally:
            program.stop()
            program.remove_home()


if __name__ == "__main__":
    unittest.main()
