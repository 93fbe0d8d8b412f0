"""The check at launch never asks for a password the user did not ask for. Where the user
may not replace the bundle (here its folder is a read-only mount: the sandbox's root
may write anything else), a newer version published is neither downloaded nor
installed: the user is told once for that version, with a desktop notification whose
button is "Check for Updates…", which runs the check the menu's item runs.

Like test_update, it serves the update packages that the build made from a downloads
folder of its own."""

import os
import shutil
import subprocess
import tempfile
import unittest

import corvane_e2e as e2e
import test_update as update

READY = "Corvane 7.0.3 is ready to install"
CHECK_FOR_UPDATES = "Check for Updates\u2026"


def mount_read_only(folder):
    """Makes the folder a read-only mount of itself; returns what undoes it."""
    subprocess.run(["mount", "--bind", folder, folder], check=True, timeout=20)
    subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True, timeout=20)
    return lambda: subprocess.run(["umount", folder], check=True, timeout=20)


def package_requests(reports, mark):
    return [r for r in reports.since(mark)
            if r["event"] == "download-request" and r["path"].endswith(".tar.gz")]


def manifest_answered(reports, mark):
    return [r for r in reports.since(mark) if r["event"] == "download-answered"
            and r["path"] == update.MANIFEST_PATH and r["status"] == 200]


class ReadyToInstall(update.UpdateCase):
    @classmethod
    def setUpClass(cls):
        cls.notifications = e2e.Notifications(e2e.state_path(""))

    @classmethod
    def tearDownClass(cls):
        cls.notifications.stop()

    def ready_notices(self, mark):
        return [r for r in self.notifications.all()[mark:] if r["summary"] == READY]

    def start(self, bundle, home):
        program = e2e.Program(home=home, program=os.path.join(bundle, "Contents", "MacOS",
                                                               "corvane-desktop"))
        self.cleanups.append(program.stop)
        return program.start()

    def answered_up_to_date(self, program):
        """Waits for the dialog of a run the user started, which says that 7.0.2 is up to
        date (nothing newer is published by then), and closes it."""
        dialogs = update.Dialogs(program.process.pid, program.window)
        dialog, texts = dialogs.wait_and_read(update.UP_TO_DATE, timeout=90.0)
        self.assertEqual(texts, (update.UP_TO_DATE,
                                 "Corvane 7.0.2 is already the latest native version."))
        dialogs.close(dialog)

    def test_a_bundle_the_user_may_not_replace_is_told_once_and_installed_only_when_asked(self):
        update.publish(update.next_manifest())
        bundle = update.copy_bundle()
        before = update.tree_digest(bundle)
        self.cleanups.append(mount_read_only(os.path.dirname(bundle)))
        home = tempfile.mkdtemp(prefix="home.", dir=e2e.state_path(""))
        self.cleanups.append(lambda: shutil.rmtree(home, ignore_errors=True))
        reports, notices = self.reports.mark(), self.notifications.mark()

        # The first start: one notice of 7.0.3, and nothing downloaded or installed.
        program = self.start(bundle, home)
        notice = self.notifications.wait(notices, READY, "administrator's password", 60.0)
        e2e.save_screenshot("ready-to-install")
        self.assertIn(CHECK_FOR_UPDATES, notice["actions"])
        # Its button runs the user's check: asked again, the server now has nothing newer.
        update.publish(answer="204")
        asked = self.reports.mark()
        actions = notice["actions"]
        self.notifications.invoke(notice["id"], actions[actions.index(CHECK_FOR_UPDATES) - 1])
        self.answered_up_to_date(program)
        self.assertTrue(update.manifest_requests(self.reports, asked))
        self.assertEqual(len(self.ready_notices(notices)), 1)
        self.assertEqual(package_requests(self.reports, reports), [])
        self.assertEqual(program.stderr_text(), "")
        program.stop()

        # The next start with the same version published says nothing. Once the launch
        # check has its answer, a check the user starts is the settle point: the two never
        # overlap, and the launch run is over when that check has answered.
        update.publish(update.next_manifest())
        second, notices = self.reports.mark(), self.notifications.mark()
        program = self.start(bundle, home)
        e2e.wait_until(lambda: manifest_answered(self.reports, second), 60.0,
                       what="the launch check's answer")
        update.publish(answer="204")
        update.choose_check_for_updates(program.window)
        self.answered_up_to_date(program)
        self.assertEqual(self.ready_notices(notices), [])
        self.assertEqual(package_requests(self.reports, reports), [])
        self.assertEqual(update.tree_digest(bundle), before)
        self.assertEqual(program.stderr_text(), "")


if __name__ == "__main__":
    unittest.main()
