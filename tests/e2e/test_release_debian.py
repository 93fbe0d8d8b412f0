"""The release bundle on a Debian release other than the one it was built on, as a user
would have it there (tests/e2e/debian/run: a root of that release with only the runtime
packages of its package list, no network): the same checks as test_release_offline, and
that the program really runs on that release, with that release's libraries."""

import os
import unittest

import test_release_offline


def os_release(root):
    values = {}
    with open(os.path.join(root, "etc/os-release"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            values[key] = value.strip('"')
    return values


class ReleaseOnDebian(test_release_offline.ReleaseOffline):
    def check_running(self, program):
        # The program's root, as it sees it, is the Debian root the test made.
        pid = program.process.pid
        root = "/proc/%d/root" % pid
        holder = "/proc/%s/root" % os.environ["CORVANE_DEBIAN_ROOT_PID"]
        same = lambda s: (s.st_dev, s.st_ino)
        self.assertEqual(same(os.stat(root + "/")), same(os.stat(holder + "/")))
        release = os_release(root)
        self.assertEqual(release.get("ID"), "debian")
        self.assertEqual(release.get("VERSION_CODENAME"), os.environ["CORVANE_DEBIAN_SUITE"])
        # Its web view is that release's WebKitGTK, from that root.
        with open("/proc/%d/maps" % pid, encoding="utf-8") as f:
            webkit = {line.split()[-1] for line in f if "libwebkit2gtk-4.1.so" in line}
        self.assertEqual(len(webkit), 1, webkit)
        self.assertTrue(os.path.exists(root + webkit.pop()))


if __name__ == "__main__":
    unittest.main()
