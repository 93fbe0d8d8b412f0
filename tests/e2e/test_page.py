"""Page integration: presses in drag regions, and reloading with Ctrl+R."""

import unittest

import corvane_e2e as e2e


class DragRegions(e2e.ProgramTestCase):
    def press(self, element, **kwargs):
        """A press on the element, a move to the right and a release: the page's reports
        of the press and of the release (None when a window move took the release)."""
        program = self.program
        program.click_quiet_spot()  # no selection left from before
        mark = program.reports.mark()
        before = e2e.geometry(program.window)[:2]
        down = program.press_drag_release(element, **kwargs)

        def released():
            up = program.reports.find(mark, event="selection")
            if up is not None:
                return [up]
            if e2e.geometry(program.window)[:2] != before:
                return [None]  # a window move took the release
            return None
        up = e2e.wait_until(released, e2e.WAIT,
                            what="the release to reach the page, or the window to move")[0]
        return down, up

    def test_plain_text_outside_drag_regions_selects(self):
        # The control case: the same gesture selects text where no drag region is.
        down, up = self.press("plain-text")
        self.assertFalse(down["defaultPrevented"])
        self.assertIsNotNone(up)
        self.assertNotEqual(up["text"], "")

    def test_press_in_drag_region_starts_no_selection(self):
        # The text's grandparent carries the drag attribute.
        down, up = self.press("drag-text")
        self.assertTrue(down["defaultPrevented"], "the press was cancelled")
        if up is not None:
            self.assertEqual(up["text"], "", "no text got selected")

    def test_press_on_interactive_element_in_drag_region_is_left_alone(self):
        for element in ("drag-button", "drag-link", "drag-role-button", "drag-input"):
            with self.subTest(element=element):
                mark = self.program.reports.mark()
                self.program.click_element(element)
                down = self.program.reports.wait(mark, event="mousedown", target=element)
                self.assertFalse(down["defaultPrevented"])
                if element in ("drag-button", "drag-link"):
                    self.program.reports.wait(mark, event="click", target=element)

    def test_other_buttons_in_drag_region_are_left_alone(self):
        # X buttons 2 and 3 are the DOM's middle (1) and secondary (2) buttons.
        for x_button, dom_button in ((2, 1), (3, 2)):
            with self.subTest(button=dom_button):
                mark = self.program.reports.mark()
                self.program.click_element("drag-text", button=x_button)
                down = self.program.reports.wait(mark, event="mousedown",
                                                 target="drag-text")
                self.assertEqual(down["button"], dom_button)
                self.assertFalse(down["defaultPrevented"])
                if x_button == 3:
                    self.program.wait_context_menu()
                    self.program.close_context_menu()


class Reload(unittest.TestCase):
    def test_ctrl_r_reloads_with_exactly_one_drag_listener(self):
        program = e2e.Program().start()
        try:
            self.assertEqual(program.loaded["mousedownListeners"], 1)
            lights = e2e.traffic_lights(program.window)
            for _ in range(2):
                mark = program.reports.mark()
                program.key("ctrl+r")
                again = program.reports.wait(mark, event="loaded", url=e2e.SERVICE_PAGE)
                self.assertEqual(again["navigationType"], "reload")
                self.assertEqual(again["mousedownListeners"], 1)
                self.assertEqual(again["late"], {"desktop": True, "authSession": True,
                                                 "macApp": True, "dragInit": True})
            e2e.wait_until(program.page_painted, e2e.WAIT, what="the reloaded page's paint")
            for before, after in zip(lights, e2e.traffic_lights(program.window)):
                self.assertIsNotNone(after)
                self.assertAlmostEqual(after[0], before[0], delta=1.0)
                self.assertAlmostEqual(after[1], before[1], delta=1.0)
        finally:
            program.stop()
            program.remove_home()


if __name__ == "__main__":
    unittest.main()
