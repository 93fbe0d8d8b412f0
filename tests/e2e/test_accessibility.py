"""The window as assistive technology sees and uses it, through the accessibility bus
that the sandbox's session runs: the round buttons are named push buttons that switch
access can press, the keyboard focus is in the page after the start and after every
load, the menus open from the keyboard, dialogs are named by their titles, and the
buttons follow the desktop's text scale as the page does. It runs with a window manager, which minimizes and maximizes the window and gives
it the focus as a desktop does."""

import subprocess
import unittest

import accessibility as a11y
import corvane_e2e as e2e

BUTTON_NAMES = ("Close", "Minimize", "Zoom")


def net_wm_state(window):
    result = subprocess.run(["xprop", "-id", str(window), "_NET_WM_STATE", "WM_STATE"],
                            capture_output=True, text=True, timeout=10)
    return result.stdout


def maximized(window):
    state = net_wm_state(window)
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def iconic(window):
    return "window state: Iconic" in net_wm_state(window)


def title_bar_buttons(program):
    """The three buttons, found by role and name, in the order Close, Minimize, Zoom."""
    pid = program.process.pid
    return [a11y.wait_find(pid, a11y.Role.PUSH_BUTTON, name)[0] for name in BUTTON_NAMES]


def focus_in_document(program):
    """The focused nodes inside the page's document, once there are any."""
    return [(role, name) for role, name, ancestors in a11y.focused_nodes(program.process.pid)
            if a11y.Role.DOCUMENT_WEB in ancestors or role == a11y.Role.DOCUMENT_WEB]


class TitleBarButtons(e2e.ProgramTestCase):
    def test_three_named_push_buttons_over_the_round_buttons(self):
        buttons = title_bar_buttons(self.program)
        drawn = e2e.traffic_lights(self.program.window)
        wx, wy, _, _ = e2e.geometry(self.program.window)
        for button, name, centre in zip(buttons, BUTTON_NAMES, drawn):
            self.assertIsNotNone(centre, "%s is drawn" % name)
            action = button.get_action_iface()
            self.assertIsNotNone(action, "%s has the Action interface" % name)
            self.assertEqual(action.get_action_name(0), "click")
            self.assertTrue(a11y.has_state(button, a11y.State.FOCUSABLE), name)
            self.assertTrue(a11y.has_state(button, a11y.State.SHOWING), name)
            # Where the round button is drawn: its node's box holds the drawn centre.
            x, y, width, height = a11y.screen_extents(button)
            self.assertLessEqual(x, wx + centre[0])
            self.assertLessEqual(wx + centre[0], x + width)
            self.assertLessEqual(y, wy + centre[1])
            self.assertLessEqual(wy + centre[1], y + height)

    def test_zoom_through_its_action_maximizes_and_restores(self):
        window = self.program.window
        _, zoom = title_bar_buttons(self.program)[1:]
        self.assertFalse(maximized(window))
        a11y.press(zoom)
        e2e.wait_until(lambda: maximized(window), e2e.WAIT, what="the window to maximize")
        a11y.press(zoom)
        e2e.wait_until(lambda: not maximized(window), e2e.WAIT,
                       what="the window to be restored")

    def test_focus_is_in_the_page_after_a_reload(self):
        # The focus on an element of the page, then a reload: the new page has the focus,
        # on its document (the reloaded page focused none of its elements).
        program = self.program
        program.key("Tab")
        e2e.wait_until(lambda: [r for r, _ in focus_in_document(program)
                                if r == a11y.Role.PUSH_BUTTON], e2e.WAIT,
                       what="a button of the page to take the focus")
        mark = program.reports.mark()
        program.key("ctrl+r")
        program.reports.wait(mark, event="loaded", url=e2e.SERVICE_PAGE)
        e2e.wait_until(lambda: [r for r, _ in focus_in_document(program)]
                       == [a11y.Role.DOCUMENT_WEB], e2e.WAIT,
                       what="the focus on the reloaded page's document")


def menu_items(program, title):
    """The item names of the menu bar's menu with that title."""
    menu = a11y.wait_find(program.process.pid, a11y.Role.MENU, title)[0]
    return [menu.get_child_at_index(i) for i in range(menu.get_child_count())]


def showing(program, title):
    """Whether the menu with that title is open: its items are on the screen."""
    items = menu_items(program, title)
    return bool(items) and all(a11y.has_state(i, a11y.State.SHOWING) for i in items)


class Keyboard(e2e.ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.pid = self.program.process.pid
        # The hand is on the keyboard: the pointer rests away from where the menus open.
        x, y, width, height = e2e.geometry(self.program.window)
        e2e.xdotool("mousemove", x + width - 40, y + height - 40)

    def tearDown(self):
        if e2e.open_menus(self.pid):
            e2e.xdotool("key", "Escape")
        e2e.wait_until(lambda: not e2e.open_menus(self.pid), e2e.WAIT,
                       what="the menus to close")
        for dialog in [w for w in self.program.windows() if w != self.program.window]:
            e2e.xdotool("windowfocus", "--sync", dialog, check=False)
            e2e.xdotool("key", "Return")

    def test_f10_opens_the_first_menu_and_escape_closes_it(self):
        self.program.key("F10")
        e2e.wait_until(lambda: showing(self.program, "Corvane"), e2e.WAIT,
                       what="the application menu to open")
        state = e2e.wait_until(lambda: e2e.menu_state(self.pid), e2e.WAIT,
                               what="the open menu on the screen")
        self.assertEqual(len(state), 1, "one menu is open")
        self.assertIsNotNone(state[0][1], "its first item is highlighted for the keyboard")
        e2e.xdotool("key", "Escape")
        e2e.wait_until(lambda: not e2e.open_menus(self.pid), e2e.WAIT,
                       what="the menu to close")

    def test_alt_and_a_title_letter_open_that_menu(self):
        # The titles keep their texts; the mnemonic is the first letter, as the menus'
        # key bindings say.
        titles = [m.get_name() for m in a11y.wait_find(self.pid, a11y.Role.MENU)
                  if m.get_parent().get_role() == a11y.Role.MENU_BAR]
        self.assertEqual(titles, ["Corvane", "File", "Edit", "View", "Window", "Help"])
        for title in titles:
            menu = a11y.wait_find(self.pid, a11y.Role.MENU, title)[0]
            binding = menu.get_action_iface().get_key_binding(0)
            self.assertIn("<alt>" + title[0].lower(), binding.lower(), title)
        for title in ("View", "Window"):
            self.program.key("alt+" + title[0].lower())
            e2e.wait_until(lambda: showing(self.program, title), e2e.WAIT,
                           what="the %s menu to open" % title)
            e2e.xdotool("key", "Escape")
            e2e.wait_until(lambda: not e2e.open_menus(self.pid), e2e.WAIT,
                           what="the %s menu to close" % title)

    def test_help_holds_about(self):
        self.assertEqual([i.get_name() for i in menu_items(self.program, "Help")],
                         ["About Corvane"])

    def test_message_dialog_is_named_by_its_title(self):
        e2e.choose_from_menu(self.program.window, "End", "Up", "Return")
        dialog = e2e.wait_until(
            lambda: [w for w in self.program.windows() if w != self.program.window],
            e2e.WAIT, what="the update check's dialog")[0]
        title = e2e.window_name(dialog)
        self.assertTrue(title)
        alert = a11y.wait_find(self.pid, a11y.Role.ALERT)[0]
        self.assertEqual(alert.get_name(), title)


def luminance(colour):
    """WCAG's relative luminance of an sRGB colour."""
    def linear(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(one, other):
    lighter, darker = sorted((luminance(one), luminance(other)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


class MenuBarContrast(unittest.TestCase):
    """The menu bar's labels against its background, read from the screen under a light
    and a dark theme: at least WCAG AA's 4.5:1 for each title, the open one included."""

    def check(self, theme):
        program = e2e.Program(env={"GTK_THEME": theme}).start()
        try:
            pid = program.process.pid
            x, y, width, height = e2e.geometry(program.window)
            e2e.xdotool("mousemove", x + width - 40, y + height - 40)
            program.key("F10")
            e2e.wait_until(lambda: showing(program, "Corvane"), e2e.WAIT,
                           what="the menu bar to open")
            e2e.wait_until(lambda: e2e.menu_state(pid), e2e.WAIT, what="the open menu")
            bar = a11y.wait_find(pid, a11y.Role.MENU_BAR)[0]
            bx, by, bw, bh = a11y.screen_extents(bar)
            self.assertGreater(bw, 0)
            image = e2e.screenshot(bx, by, bw, bh)
            e2e.save_screenshot("menu-bar-" + theme.replace(":", "-"))
            counts = {}
            for py in range(image.height):
                for px in range(image.width):
                    p = image.pixel(px, py)
                    counts[p] = counts.get(p, 0) + 1
            background = max(counts, key=counts.get)
            titles = [m for m in a11y.find(bar, a11y.Role.MENU)
                      if m.get_parent().get_role() == a11y.Role.MENU_BAR]
            self.assertEqual(len(titles), 6)
            for title in titles:
                tx, ty, tw, th = a11y.screen_extents(title)
                text = max((image.pixel(px - bx, py - by)
                            for py in range(max(ty, by), min(ty + th, by + bh))
                            for px in range(max(tx, bx), min(tx + tw, bx + bw))),
                           key=lambda p: contrast(p, background))
                ratio = contrast(text, background)
                self.assertGreaterEqual(
                    ratio, 4.5, "%s under %s: text %s on %s" % (title.get_name(), theme,
                                                                text, background))
            e2e.xdotool("key", "Escape")
            e2e.wait_until(lambda: not e2e.open_menus(pid), e2e.WAIT,
                           what="the menu to close")
        finally:
            program.stop()
            program.remove_home()

    def test_light_theme(self):
        self.check("Adwaita")

    def test_dark_theme(self):
        self.check("Adwaita:dark")


class TextScale(unittest.TestCase):
    """Under the desktop's text scale the page is drawn larger; the round buttons, their
    spacing and the page's inset follow it, in the page's CSS pixels."""

    def test_buttons_stay_on_the_pages_coordinates(self):
        program = e2e.Program(env={"GDK_DPI_SCALE": "1.5"}).start()
        try:
            # Window pixels per CSS pixel, from what the page reports of its viewport.
            _, _, width, _ = e2e.geometry(program.window)
            scale = width / program.loaded["viewport"]["width"]
            self.assertAlmostEqual(scale, 1.5, delta=0.02, msg="the page is drawn larger")

            def where(inset):
                # A 14-point button's centre, the inset from the top left corner, each
                # button 20 points right of the one before.
                return [((inset + 7 + 20 * i) * scale, (inset + 7) * scale) for i in range(3)]

            def lined_up(inset):
                def check():
                    found = e2e.traffic_lights(program.window, 200, 120)
                    return None not in found and all(
                        abs(f[0] - e[0]) <= 1.5 and abs(f[1] - e[1]) <= 1.5
                        for f, e in zip(found, where(inset)))
                return check
            e2e.wait_until(lined_up(12), e2e.WAIT, what="the buttons at the page's 12")
            # The page sets 30 (its button pressed through the accessibility bus).
            a11y.press(a11y.wait_find(program.process.pid, a11y.Role.PUSH_BUTTON,
                                      "set_traffic_light_y 30", into_documents=True)[0])
            e2e.wait_until(lined_up(30), e2e.WAIT, what="the buttons at the page's 30")
            # And 21 points wide.
            x, y, _, _ = e2e.geometry(program.window)
            red = e2e.screenshot(x, y, 200, 120).find(e2e.CLOSE_RED)
            self.assertAlmostEqual(max(p[0] for p in red) - min(p[0] for p in red) + 1,
                                   14 * scale, delta=3)
        finally:
            program.stop()
            program.remove_home()


class Minimize(unittest.TestCase):
    def test_minimize_through_its_action_iconifies_the_window(self):
        program = e2e.Program().start()
        try:
            minimize = title_bar_buttons(program)[1]
            a11y.press(minimize)
            e2e.wait_until(lambda: iconic(program.window), e2e.WAIT,
                           what="the window to be minimized")
            e2e.xdotool("windowactivate", program.window, check=False)
            e2e.wait_until(lambda: not iconic(program.window), e2e.WAIT,
                           what="the window back on the screen")
        finally:
            program.stop()
            program.remove_home()


class FocusAtStart(unittest.TestCase):
    def test_focus_is_in_the_page_when_the_window_opens(self):
        # Nothing is pressed: the window manager gives the new window the focus, and the
        # page has it, with the document itself as the focused node (the page focused
        # none of its elements).
        program = e2e.Program().start()
        try:
            focused = e2e.wait_until(lambda: focus_in_document(program), e2e.WAIT,
                                     what="the focus in the page")
            self.assertEqual([role for role, _ in focused], [a11y.Role.DOCUMENT_WEB])
            # Tab goes on from there, to the page's first element.
            program.key("Tab")
            first = e2e.wait_until(
                lambda: [n for r, n in focus_in_document(program)
                         if r == a11y.Role.PUSH_BUTTON], e2e.WAIT,
                what="the page's first button to take the focus")
            self.assertEqual(first, ["Button in the drag region"])
        finally:
            program.stop()
            program.remove_home()


if __name__ == "__main__":
    unittest.main()
