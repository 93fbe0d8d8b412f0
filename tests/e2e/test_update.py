"""The native update flow, end to end, on a copy of the bundle: at launch a newer version
is downloaded, installed and started with no dialog; "Check for Updates…" reports every
other outcome in a dialog; a failure at launch is one line on standard error. A new
version that cannot start on this computer is undone: the previous one comes back, says
so once, and does not install that version again.

The stand-in serves this module's own downloads folder: the tests publish manifests
there (and special answers: 204, a dropped connection, a request that is never answered)
and the packages that the build made with the stand-in key: "next" (7.0.3), "exits",
"crashes" and "hangs" (7.0.3 builds that cannot start) and "later" (7.0.4)."""

import base64
import hashlib
import json
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import corvane_e2e as e2e

PACKAGES = os.environ.get("CORVANE_E2E_PACKAGES", "")
NEXT_PACKAGE = os.path.join(PACKAGES, "next") if PACKAGES else ""
DOWNLOADS = os.environ.get("CORVANE_E2E_DOWNLOADS", "")
MANIFEST_PATH = "/downloads/mac/latest.json"
NEXT_EXECUTABLE = "corvane-desktop-next"
RESTORED = "Update could not start"
NOT_AGAIN = "Update not installed"

UP_TO_DATE = "Corvane is up to date"
FAILED = "Update check failed"
FAILED_SENTENCE = "Corvane could not check for a native update."


def manifest_of(package):
    with open(os.path.join(PACKAGES, package, "latest.json"), encoding="utf-8") as f:
        return json.load(f)


def next_manifest():
    return manifest_of("next")


def package_file():
    return next(n for n in os.listdir(NEXT_PACKAGE) if n.endswith(".tar.gz"))


def publish(manifest=None, answer=None):
    """What the stand-in answers for the manifest URL: a manifest, or a special answer.
    Each package is always served under /downloads/<its name>/."""
    mac = os.path.join(DOWNLOADS, "mac")
    os.makedirs(mac, exist_ok=True)
    # Always the packages of this build: the folder outlives a run.
    for package in os.listdir(PACKAGES):
        shutil.copytree(os.path.join(PACKAGES, package), os.path.join(DOWNLOADS, package),
                        dirs_exist_ok=True)
    for name in ("latest.json", "latest.json.answer"):
        if os.path.exists(os.path.join(mac, name)):
            os.remove(os.path.join(mac, name))
    if manifest is not None:
        with open(os.path.join(mac, "latest.json"), "w", encoding="utf-8") as f:
            json.dump(manifest, f)
    if answer is not None:
        with open(os.path.join(mac, "latest.json.answer"), "w") as f:
            f.write(answer)


def with_platform_entries(manifest, **changes):
    """The manifest with each platform entry changed."""
    manifest = json.loads(json.dumps(manifest))
    for entry in manifest["platforms"].values():
        entry.update(changes)
    return manifest


def signature_by_another_key(folder):
    """The package signed with a key of its own, as the manifest's Base64 text."""
    key, pub, sig = (os.path.join(folder, n) for n in ("other.key", "other.pub", "other.sig"))
    subprocess.run(["minisign", "-G", "-W", "-f", "-p", pub, "-s", key], check=True,
                   capture_output=True, timeout=60)
    subprocess.run(["minisign", "-S", "-s", key, "-m", os.path.join(NEXT_PACKAGE, package_file()),
                    "-x", sig], check=True, capture_output=True, timeout=60)
    with open(sig, "rb") as f:
        return base64.b64encode(f.read()).decode()


def tree_digest(folder):
    """Every path, mode and content below a folder, as one digest."""
    digest = hashlib.sha256()
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(root, name)
            info = os.lstat(path)
            digest.update(("%s %o\n" % (os.path.relpath(path, folder), info.st_mode)).encode())
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    digest.update(f.read())
    return digest.hexdigest()


def copy_bundle():
    """A copy of the built bundle in a folder of its own: the build tree is never
    replaced. Returns the copy's Corvane.app."""
    built = os.path.dirname(os.path.dirname(os.path.dirname(e2e.PROGRAM)))
    folder = tempfile.mkdtemp(prefix="bundle.", dir=e2e.state_path(""))
    bundle = os.path.join(folder, "Corvane.app")
    shutil.copytree(built, bundle, symlinks=True)
    return bundle


def beside(bundle):
    """What lies beside the bundle in its folder, the bundle itself left out."""
    return sorted(n for n in os.listdir(os.path.dirname(bundle)) if n != "Corvane.app")


def plist_version(bundle):
    with open(os.path.join(bundle, "Contents", "Info.plist"), encoding="utf-8") as f:
        text = f.read()
    key = text.index("<key>CFBundleVersion</key>")
    start = text.index("<string>", key) + len("<string>")
    return text[start:text.index("</string>", start)]


def manifest_requests(reports, mark):
    return [r for r in reports.since(mark)
            if r["event"] == "download-request" and r["path"] == MANIFEST_PATH]


def choose_check_for_updates(window):
    """Alt shows the menu bar with the product-name menu open; End goes to its last item
    ("Reinstall Latest Version…"), Up to "Check for Updates…", and Return chooses it."""
    e2e.choose_from_menu(window, "End", "Up", "Return")


def dialog_texts(pid, title, timeout=20.0):
    """The title and message of the program's dialog with the given title, read through
    the accessibility bus: (title, message)."""
    texts = e2e.window_texts(pid, lambda t: any(title in [n] + v for n, v in t.items()),
                             timeout=timeout)
    if texts is None:
        return None
    return e2e.titled_dialog_text(texts, title)


class Dialogs:
    """The top-level windows of a program other than its main window."""

    def __init__(self, pid, main_window):
        self.pid, self.main = pid, main_window

    def open(self):
        return [w for w in e2e.search("--onlyvisible", "--pid", self.pid) if w != self.main]

    def wait_and_read(self, title, timeout=30.0):
        window = e2e.wait_until(self.open, timeout, what="a dialog")[0]
        read = dialog_texts(self.pid, title)
        if read is None:
            raise AssertionError("no dialog titled %r could be read through the "
                                 "accessibility bus" % title)
        return window, read

    def close(self, window):
        e2e.xdotool("windowfocus", "--sync", window, check=False)
        e2e.xdotool("key", "Return")
        e2e.wait_until(lambda: window not in self.open(), e2e.WAIT, what="the dialog to close")


class UpdateCase(unittest.TestCase):
    """A copy of the bundle per test, and what the test started ended afterwards."""

    def setUp(self):
        if not (NEXT_PACKAGE and DOWNLOADS and os.path.isdir(NEXT_PACKAGE)):
            self.skipTest("the update packages were not built")
        self.reports = e2e.Reports()
        self.cleanups = []

    def tearDown(self):
        for cleanup in reversed(self.cleanups):
            cleanup()

    def start_copy(self, wait_for_page=True):
        bundle = copy_bundle()
        program = e2e.Program(program=os.path.join(bundle, "Contents", "MacOS",
                                                   "corvane-desktop"))
        self.cleanups.append(program.remove_home)
        self.cleanups.append(program.stop)
        if wait_for_page:
            program.start()
        return bundle, program


class UpdateFlow(UpdateCase):
    def test_launch_installs_the_newer_version_and_restarts_into_it(self):
        publish(next_manifest())
        bundle, program = self.start_copy(wait_for_page=False)
        new_executable = os.path.join(bundle, "Contents", "MacOS", NEXT_EXECUTABLE)
        self.cleanups.append(lambda: [os.kill(p, signal.SIGKILL)
                                      for p in e2e.processes_running(new_executable)])
        mark = self.reports.mark()
        # The program is started as a person would, without waiting for anything.
        program.start_process()

        # The old process ends by itself with status 0, and nothing is written.
        try:
            e2e.wait_until(lambda: program.process.poll() is not None, 120.0,
                           what="the old process to end")
        except TimeoutError as e:
            raise AssertionError("%s; its standard error: %r" % (e, program.stderr_text()))
        status = program.process.returncode
        self.assertEqual(status, 0)
        # The restarted program is 7.0.3: it asks for the manifest as 7.0.3, and it runs
        # the executable the new Info.plist names.
        request = e2e.wait_until(
            lambda: next((r for r in manifest_requests(self.reports, mark)
                          if r["userAgent"] == "corvane-updater/7.0.3"), None),
            60.0, what="a manifest request from 7.0.3")
        self.assertTrue(request)
        pid = e2e.wait_until(lambda: e2e.processes_running(new_executable), 30.0,
                             what="the new version's process")[0]
        self.reports.wait(mark, 60.0, event="loaded", url=e2e.SERVICE_PAGE)
        window = e2e.wait_until(lambda: e2e.search("--onlyvisible", "--pid", pid), 60.0,
                                what="the new version's window")[0]
        self.assertEqual(program.stderr_text(), "")
        self.assertFalse(os.path.exists(os.path.join(bundle, "Contents", "MacOS",
                                                     "corvane-desktop")))
        # Once it has shown its page, the previous version kept beside it goes.
        e2e.wait_until(lambda: not beside(bundle), 60.0,
                       what="nothing left beside the bundle, not even the previous version")

        # The new version is up to date with the same manifest, and says so when asked.
        dialogs = Dialogs(pid, window)
        choose_check_for_updates(window)
        dialog, texts = dialogs.wait_and_read(UP_TO_DATE)
        e2e.save_screenshot("up-to-date-7.0.3")
        self.assertEqual(texts, (UP_TO_DATE,
                                 "Corvane 7.0.3 is already the latest native version."))
        dialogs.close(dialog)

    def test_check_for_updates_reports_each_outcome(self):
        publish(answer="204")
        bundle, program = self.start_copy()
        before = tree_digest(bundle)
        dialogs = Dialogs(program.process.pid, program.window)
        other_signature = signature_by_another_key(e2e.state_path(""))
        manifest = next_manifest()
        cases = [
            ("204 No Content", dict(answer="204"), UP_TO_DATE,
             "Corvane 7.0.2 is already the latest native version."),
            ("the same version", dict(manifest=dict(manifest, version="7.0.2")), UP_TO_DATE,
             "Corvane 7.0.2 is already the latest native version."),
            ("no answer at all", dict(answer="drop"), FAILED, None),
            ("package 404", dict(manifest=with_platform_entries(
                manifest, url="https://corvane.test/downloads/next/missing.tar.gz")),
             FAILED, "`Download request failed with status: 404 Not Found`"),
            ("another key", dict(manifest=with_platform_entries(manifest,
                                                                signature=other_signature)),
             FAILED, None),
        ]
        for name, published, title, text in cases:
            with self.subTest(case=name):
                publish(**published)
                choose_check_for_updates(program.window)
                dialog, (shown_title, message) = dialogs.wait_and_read(title)
                self.assertEqual(shown_title, title)
                if title == FAILED:
                    self.assertTrue(message.startswith(FAILED_SENTENCE + "\n\n"), message)
                    self.assertGreater(len(message), len(FAILED_SENTENCE) + 2)
                    if text:
                        self.assertIn(text, message)
                else:
                    self.assertEqual(message, text)
                dialogs.close(dialog)
        # Nothing was installed: the bundle is as it was, byte for byte.
        self.assertEqual(tree_digest(bundle), before)
        self.assertTrue(program.running())
        self.assertEqual(program.stderr_text(), "")

    def test_a_server_that_never_answers_ends_in_the_failure_dialog_and_runs_never_overlap(self):
        publish(answer="204")
        _, program = self.start_copy()
        dialogs = Dialogs(program.process.pid, program.window)
        publish(answer="hang")
        mark = self.reports.mark()
        choose_check_for_updates(program.window)
        e2e.wait_until(lambda: manifest_requests(self.reports, mark), 20.0,
                       what="the manifest request")
        # A second choice while the run waits starts no second run.
        choose_check_for_updates(program.window)
        dialog, (title, message) = dialogs.wait_and_read(FAILED, timeout=120.0)
        self.assertTrue(message.startswith(FAILED_SENTENCE + "\n\n"), message)
        self.assertEqual(len(manifest_requests(self.reports, mark)), 1)
        dialogs.close(dialog)
        self.assertEqual(dialogs.open(), [])

    def test_launch_mode_is_silent_when_up_to_date_and_one_line_when_it_fails(self):
        for answer, lines in (("204", 0), ("drop", 1)):
            with self.subTest(answer=answer):
                publish(answer=answer)
                mark = self.reports.mark()
                _, program = self.start_copy()
                e2e.wait_until(lambda: manifest_requests(self.reports, mark), 20.0,
                               what="the launch check")
                if lines:
                    e2e.wait_until(program.stderr_text, 60.0, what="the failure line")
                # Once a check asked for by the user has answered, the launch run is over
                # (the two never overlap).
                publish(answer="204")
                choose_check_for_updates(program.window)
                dialogs = Dialogs(program.process.pid, program.window)
                dialog, _ = dialogs.wait_and_read(UP_TO_DATE, timeout=90.0)
                dialogs.close(dialog)
                stderr = program.stderr_text()
                if lines:
                    self.assertEqual(stderr.count("\n"), 1, stderr)
                    self.assertTrue(stderr.startswith("native update check failed: "), stderr)
                else:
                    self.assertEqual(stderr, "")
                program.stop()


def largest_window(pid):
    """The biggest visible window of a process: its main window, beside any dialog."""
    sizes = []
    for window in e2e.search("--onlyvisible", "--pid", pid):
        try:
            _, _, width, height = e2e.geometry(window)
        except RuntimeError:
            continue
        sizes.append((width * height, window))
    return max(sizes)[1] if sizes else None


def restored_message(failed, restored):
    return ("Corvane %s could not start on this computer, so Corvane %s was restored."
            % (failed, restored))


class UpdateRollback(UpdateCase):
    """At launch, 7.0.2 installs a 7.0.3 that cannot start on this computer: the previous
    version comes back by itself, byte for byte, and says so in one dialog."""

    def restored_after(self, package):
        """Launches a copy of 7.0.2 with the package published; returns the bundle, the
        digest it had, the restored 7.0.2's process id, its main window and the mark of
        the reports before the launch."""
        publish(manifest_of(package))
        bundle, program = self.start_copy(wait_for_page=False)
        before = tree_digest(bundle)
        executable = os.path.join(bundle, "Contents", "MacOS", "corvane-desktop")
        self.cleanups.append(lambda: [os.kill(p, signal.SIGKILL)
                                      for p in e2e.processes_running(executable)])
        mark = self.reports.mark()
        program.start_process()
        e2e.wait_until(lambda: program.process.poll() is not None, 120.0,
                       what="the old process to end")
        self.assertEqual(program.process.returncode, 0)
        # The guard gives 7.0.3 up to a minute to show a page before it puts 7.0.2 back.
        pid = e2e.wait_until(lambda: e2e.processes_running(executable), 180.0,
                             what="Corvane 7.0.2 back in place and started")[0]
        window = e2e.wait_until(lambda: largest_window(pid), 60.0, what="its window")
        return bundle, before, pid, window, mark

    def assert_told_once(self, pid, window):
        dialogs = Dialogs(pid, window)
        dialog, texts = dialogs.wait_and_read(RESTORED, timeout=60.0)
        e2e.save_screenshot("restored-7.0.2")
        self.assertEqual(texts, (RESTORED, restored_message("7.0.3", "7.0.2")))
        self.assertEqual(dialogs.open(), [dialog], "exactly one dialog")
        dialogs.close(dialog)
        return dialogs

    def assert_not_installed_again(self, bundle, before, pid, window, mark):
        """The launch check of the restored 7.0.2 found 7.0.3 still published and installed
        nothing; asked by the user, it says why."""
        dialogs = Dialogs(pid, window)
        choose_check_for_updates(window)
        dialog, texts = dialogs.wait_and_read(NOT_AGAIN, timeout=90.0)
        self.assertEqual(texts, (NOT_AGAIN, "Corvane 7.0.3 could not start on this computer "
                                 "before, so Corvane 7.0.2 was restored; it is not installed "
                                 "again. A newer version will be."))
        dialogs.close(dialog)
        self.assertEqual(tree_digest(bundle), before)
        self.assertEqual(beside(bundle), [])
        self.assertEqual(e2e.processes_running(os.path.join(bundle, "Contents", "MacOS",
                                                        "corvane-desktop")), [pid])
        requests = [r for r in self.reports.since(mark)
                    if r["event"] == "download-request" and r["path"].endswith(".tar.gz")]
        self.assertEqual(len(requests), 1, "the failed version was downloaded once")

    def test_a_version_that_exits_at_start_is_undone_and_a_later_one_installs(self):
        bundle, before, pid, window, mark = self.restored_after("exits")
        self.assert_told_once(pid, window)
        self.assert_not_installed_again(bundle, before, pid, window, mark)

        # 7.0.4 works: asked for, it installs, restarts through the guard and stays.
        publish(manifest_of("later"))
        later = self.reports.mark()
        choose_check_for_updates(window)
        e2e.wait_until(lambda: next((r for r in manifest_requests(self.reports, later)
                                     if r["userAgent"] == "corvane-updater/7.0.4"), None),
                       120.0, what="a manifest request from 7.0.4")
        e2e.wait_until(lambda: not beside(bundle), 60.0,
                       what="nothing left beside the bundle once 7.0.4 runs")
        self.assertEqual(plist_version(bundle), "7.0.4")
        executable = os.path.join(bundle, "Contents", "MacOS", "corvane-desktop")
        new_pid = e2e.wait_until(lambda: e2e.processes_running(executable), 30.0,
                                 what="Corvane 7.0.4 running")[0]
        self.assertNotEqual(new_pid, pid)
        e2e.wait_until(lambda: largest_window(new_pid), 60.0, what="the window of 7.0.4")

    def test_a_version_that_crashes_before_its_window_is_undone(self):
        bundle, before, pid, window, mark = self.restored_after("crashes")
        self.assert_told_once(pid, window)
        self.assert_not_installed_again(bundle, before, pid, window, mark)

    def test_a_version_that_never_shows_a_window_is_undone_after_the_limit(self):
        bundle, before, pid, window, mark = self.restored_after("hangs")
        self.assert_told_once(pid, window)
        self.assert_not_installed_again(bundle, before, pid, window, mark)


if __name__ == "__main__":
    unittest.main()
