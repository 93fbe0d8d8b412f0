"""The release build on a computer with no network (standin/sandbox --offline): its window
comes up and shows the program's own page, since the service cannot be reached, and
closing the window ends the program cleanly."""

import re
import unittest

import corvane_e2e as e2e

# The launch update check cannot reach its server either; it says so in one line.
UPDATE_CHECK_FAILED = "native update check failed: "

# WebKit's own line, not the program's: a confined web process of WebKit 2.52 that is ended
# (its page closed) releases its session-bus name while WebKit ends the bus proxy it goes
# through, and when the proxy is first, GLib reports the release it could not make. The
# name went with the connection; nothing is lost. GLib puts an empty line before it.
WEBKIT_NAME_RELEASE = re.compile(
    r"\(process:\d+\): GLib-GIO-WARNING \*\*: [0-9:.]+: Error releasing name "
    r"[\w.]+\.Sandboxed\.WebProcess-[0-9a-f-]+: The connection is closed")


def program_lines(stderr):
    """The lines of standard error, without WebKit's report of a name it could not release."""
    lines = stderr.splitlines()
    kept = []
    for index, line in enumerate(lines):
        if WEBKIT_NAME_RELEASE.fullmatch(line):
            continue
        if line == "" and index + 1 < len(lines) and WEBKIT_NAME_RELEASE.fullmatch(lines[index + 1]):
            continue
        kept.append(line)
    return kept


class ReleaseOffline(unittest.TestCase):
    def check_running(self, program):
        """What a variant of this test checks of the running program besides its page."""

    def test_comes_up_with_its_own_page_and_ends_when_closed(self):
        self.maxDiff = None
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
            lines = program_lines(program.stderr_text())
            self.assertEqual([line for line in lines
                              if not line.startswith(UPDATE_CHECK_FAILED)], [],
                             "nothing on standard error but the update check's line")
            self.assertLessEqual(len(lines), 1, lines)
        finally:
            program.stop()
            program.remove_home()


if __name__ == "__main__":
    unittest.main()
