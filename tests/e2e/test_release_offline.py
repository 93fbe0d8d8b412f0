"""The release build on a computer with no network (standin/sandbox --offline): its window
comes up and shows the program's own page, since the service cannot be reached, and
closing the window ends the program cleanly."""

import unittest

import corvane_e2e as e2e

# The launch update check cannot reach its server either; it says so in one line.
UPDATE_CHECK_FAILED = "native update check failed: "


class ReleaseOffline(unittest.TestCase):
    def check_running(self, program):
        """What a variant of this test checks of the running program besides its page."""

    def test_comes_up_with_its_own_page_and_ends_when_closed(self):
        program = e2e.Program().start(page=False)
        try:
            e2e.wait_own_page(program, e2e.START_TIMEOUT)
            self.check_running(program)
            e2e.save_screenshot("release-offline", program.window)
            self.assertEqual(len(program.windows()), 1, "visible top-level windows")
            self.assertEqual(e2e.geometry(program.window)[2:], (1280, 800))

            # Closed as a person would: the red button drawn over the page.
            red, _, _ = e2e.traffic_lights(program.window)
            self.assertIsNotNone(red, "red close button")
            e2e.xdotool("mousemove", *program.to_screen(*red), "click", 1)
            self.assertEqual(program.wait_exit(), 0, "the process ended, successfully")
            lines = program.stderr_text().splitlines()
            self.assertEqual([line for line in lines
                              if not line.startswith(UPDATE_CHECK_FAILED)], [],
                             "nothing on standard error but the update check's line")
            self.assertLessEqual(len(lines), 1, lines)
        finally:
            program.stop()
            program.remove_home()


if __name__ == "__main__":
    unittest.main()
