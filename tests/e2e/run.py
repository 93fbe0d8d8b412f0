#!/usr/bin/env python3
"""Runs one module of end-to-end tests inside the stand-in sandbox.

    standin/sandbox --xvfb --dev-dir <build>/dev -- \
        python3 tests/e2e/run.py --program <bundle executable> [--artifacts DIR]
                                 [--display x11|wayland] MODULE [TEST...]

TEST names a class or a method within the module (Class.test_name). With --display wayland
the program runs on a headless Wayland compositor of the module's own instead of the
sandbox's X server; where that cannot start the module is skipped (status 77), and fails
when the CI variable is set.
"""

import argparse
import os
import sys
import unittest

# What ctest takes for a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77


class ScreenshotOnFailure(unittest.TextTestResult):
    """Keeps a screenshot of the whole screen beside the artifacts for each test that
    fails, as it was when the test gave up."""

    def addError(self, test, err):
        self.screenshot(test)
        super().addError(test, err)

    def addFailure(self, test, err):
        self.screenshot(test)
        super().addFailure(test, err)

    def screenshot(self, test):
        import corvane_e2e
        try:
            corvane_e2e.save_screenshot("failed-" + test.id().rsplit(".", 2)[-1])
        except Exception:  # no display left, say: the failure itself is what counts
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", default="")
    parser.add_argument("--skip-without-program", action="store_true",
                        help="exit with status 77 (skipped) when the program is not built, "
                             "unless the CI variable is set")
    parser.add_argument("--display", choices=("x11", "wayland"), default="x11",
                        help="the display server the program runs on")
    parser.add_argument("module")
    parser.add_argument("tests", nargs="*", help="test names within the module")
    args = parser.parse_args()

    if "CORVANE_STANDIN_STATE" not in os.environ:
        sys.exit("run.py: start it through standin/sandbox")
    if args.skip_without_program and not os.access(args.program, os.X_OK):
        print("run.py: no program at %s" % args.program)
        sys.exit(1 if os.environ.get("CI") else SKIPPED)
    os.environ["CORVANE_E2E_PROGRAM"] = os.path.abspath(args.program)
    if args.artifacts:
        os.environ["CORVANE_E2E_ARTIFACTS"] = os.path.join(os.path.abspath(args.artifacts),
                                                           args.module)
    os.environ["CORVANE_E2E_DISPLAY"] = args.display
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

    import corvane_e2e
    try:
        corvane_e2e.display()
    except corvane_e2e.DisplayUnavailable as e:
        print("run.py: no %s display server: %s" % (args.display, e))
        sys.exit(1 if os.environ.get("CI") else SKIPPED)

    loader = unittest.defaultTestLoader
    if args.tests:
        suite = loader.loadTestsFromNames(["%s.%s" % (args.module, t) for t in args.tests])
    else:
        suite = loader.loadTestsFromName(args.module)
    runner = unittest.TextTestRunner(verbosity=2, stream=sys.stdout,
                                     resultclass=ScreenshotOnFailure)
    try:
        result = runner.run(suite)
    finally:
        corvane_e2e.stop_display()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
