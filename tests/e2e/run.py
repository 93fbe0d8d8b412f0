#!/usr/bin/env python3
"""Runs one module of end-to-end tests inside the stand-in sandbox.

    standin/sandbox --xvfb --dev-dir <build>/dev -- \
        python3 tests/e2e/run.py --program <bundle executable> [--artifacts DIR] MODULE
"""

import argparse
import os
import sys
import unittest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", default="")
    parser.add_argument("module")
    parser.add_argument("tests", nargs="*", help="test names within the module")
    args = parser.parse_args()

    if "CORVANE_STANDIN_STATE" not in os.environ:
        sys.exit("run.py: start it through standin/sandbox")
    os.environ["CORVANE_E2E_PROGRAM"] = os.path.abspath(args.program)
    if args.artifacts:
        os.environ["CORVANE_E2E_ARTIFACTS"] = os.path.join(os.path.abspath(args.artifacts),
                                                           args.module)
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

    loader = unittest.defaultTestLoader
    if args.tests:
        suite = loader.loadTestsFromNames(["%s.%s" % (args.module, t) for t in args.tests])
    else:
        suite = loader.loadTestsFromName(args.module)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
