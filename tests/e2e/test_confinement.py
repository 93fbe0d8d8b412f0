"""The page's web process runs confined: under bubblewrap, seeing none of the user's
files. Where bubblewrap cannot run, the program still shows the service and says once, on
standard error, that web content runs unconfined and why. What the program stores is the
user's alone: its folders 0700 and their files 0600, whatever the umask."""

import os
import stat
import unittest

import corvane_e2e as e2e

# What bubblewrap says where the kernel lets nobody but root make user namespaces.
NO_NAMESPACES = ("bwrap: No permissions to creating new namespace, likely because the kernel "
                 "does not allow non-privileged user namespaces.")


def command_name(pid):
    return e2e.process_stat(pid)[0]


def parent(pid):
    return e2e.process_stat(pid)[1]


class Confined(unittest.TestCase):
    def test_the_web_process_runs_under_bubblewrap_without_the_users_files(self):
        program = e2e.Program()
        secret = os.path.join(program.home, "notes.txt")
        with open(secret, "w") as f:
            f.write("the user's own notes\n")
        program.start()
        try:
            web = e2e.web_processes(program)
            self.assertTrue(web, "no web process")
            for pid in web:
                self.assertEqual(command_name(parent(pid)), "bwrap", pid)
                # The process's view of the file system: the home folder holds only what
                # WebKit itself gives it (its caches), never the user's files.
                self.assertFalse(os.path.exists("/proc/%d/root%s" % (pid, secret)), pid)
            self.assertTrue(os.path.exists(secret))
            self.assertNotIn("unconfined", program.stderr_text())
        finally:
            program.stop()
            program.remove_home()


class Unconfined(unittest.TestCase):
    def test_without_bubblewrap_the_service_still_shows_and_the_program_says_why(self):
        home = e2e.Program().home
        # Bubblewrap as on a system without unprivileged user namespaces, put over the real
        # one for the program alone (a mount namespace of its own).
        fake = os.path.join(home, "bwrap")
        with open(fake, "w") as f:
            f.write("#!/bin/sh\necho '%s' >&2\nexit 1\n" % NO_NAMESPACES)
        os.chmod(fake, stat.S_IRWXU)
        launcher = os.path.join(home, "start-without-bubblewrap")
        with open(launcher, "w") as f:
            f.write('#!/bin/sh\nexec unshare --mount sh -c \'mount --bind "$1" /usr/bin/bwrap '
                    '&& exec "$2"\' sh "%s" "%s"\n' % (fake, e2e.PROGRAM))
        os.chmod(launcher, stat.S_IRWXU)
        program = e2e.Program(home=home, program=launcher).start()
        try:
            self.assertTrue(program.page_painted())
            web = e2e.web_processes(program)
            self.assertTrue(web, "no web process")
            self.assertTrue(all(command_name(parent(pid)) != "bwrap" for pid in web), web)
            self.assertEqual(program.stderr_text(),
                             "web content runs unconfined: bubblewrap cannot create its "
                             "namespaces: " + NO_NAMESPACES[len("bwrap: "):] + "\n")
        finally:
            program.stop()
            program.remove_home()


IDENTIFIER = "com.velmora.desktop"


def program_folders(home):
    """The folders the program keeps its own data in, below a home folder."""
    return [os.path.join(home, base, IDENTIFIER)
            for base in (".local/share", ".cache", ".local/state")]


def wider_than_private(home):
    """(mode, path) of everything in the program's folders that others could read."""
    found = []
    for top in program_folders(home):
        if not os.path.isdir(top):
            continue
        entries = [top]
        for folder, subfolders, files in os.walk(top):
            entries += [os.path.join(folder, name) for name in subfolders + files]
        for path in entries:
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                continue
            wanted = 0o700 if stat.S_ISDIR(info.st_mode) else 0o600
            if stat.S_IMODE(info.st_mode) != wanted:
                found.append((oct(stat.S_IMODE(info.st_mode)), path))
    return found


class StoredData(unittest.TestCase):
    def close(self, program):
        red, _, _ = e2e.traffic_lights(program.window)
        e2e.xdotool("mousemove", *program.to_screen(*red), "click", 1)
        self.assertIsNotNone(program.wait_exit(), "the program ended")

    def test_everything_stored_is_private_whatever_the_umask(self):
        # A mask that would leave every new file writable by all.
        program = e2e.Program(umask=0).start()
        try:
            mark = program.reports.mark()
            program.click_element("set-cookie")
            program.reports.wait(mark, event="cookie-set")
            self.close(program)
            self.assertTrue(os.path.isdir(program_folders(program.home)[0]))
            self.assertEqual(wider_than_private(program.home), [])
        finally:
            program.stop()
            program.remove_home()

    def test_an_earlier_versions_wide_cache_is_tightened_at_start(self):
        program = e2e.Program()
        cache = program_folders(program.home)[1]
        os.makedirs(os.path.join(cache, "WebKitCache", "Records"))
        with open(os.path.join(cache, "WebKitCache", "Records", "entry"), "w") as f:
            f.write("a cached response\n")
        for path, mode in ((cache, 0o755), (os.path.join(cache, "WebKitCache"), 0o755),
                           (os.path.join(cache, "WebKitCache", "Records"), 0o755),
                           (os.path.join(cache, "WebKitCache", "Records", "entry"), 0o644)):
            os.chmod(path, mode)
        program.start()
        try:
            e2e.wait_until(lambda: not wider_than_private(program.home), e2e.WAIT,
                           what="the program's folders to be private")
        finally:
            program.stop()
            program.remove_home()


if __name__ == "__main__":
    unittest.main()
