"""Website data persists: a cookie and local storage set by the page are there again
after the program is closed and started anew with the same home folder."""

import unittest

import corvane_e2e as e2e


class WebsiteData(unittest.TestCase):
    def test_cookie_and_storage_survive_a_restart(self):
        first = e2e.Program().start()
        try:
            self.assertIsNone(first.loaded["cookie"])
            mark = first.reports.mark()
            first.click_element("set-cookie")
            value = first.reports.wait(mark, event="cookie-set")["value"]
            # Closed as a person would: the close button.
            red, _, _ = e2e.traffic_lights(first.window)
            e2e.xdotool("mousemove", *first.to_screen(*red), "click", 1)
            self.assertIsNotNone(first.wait_exit(), "the first run ended")
        finally:
            first.stop()

        second = e2e.Program(home=first.home).start()
        try:
            self.assertEqual(second.loaded["cookie"], value)
            self.assertEqual(second.loaded["storage"], value)
        finally:
            second.stop()
            second.remove_home()


if __name__ == "__main__":
    unittest.main()
