"""The update's privileged road, end to end, with the real polkit: an administrator has
installed the bundle root-owned as /opt/Corvane.app and its polkit policy, an ordinary
user runs it. The user cannot rename the bundle, so "Check for Updates…" installs through
pkexec and the bundle's own root helper, and the guard restores through the kept
bundle's helper. Each test writes the administrator's polkit rule it needs.

Runs inside standin/polkit-sandbox (root's namespace: its own /etc, /opt, /home, /tmp,
/run, system bus and polkitd; see tests/e2e/polkit_sandbox.py). The stand-in serves this
module's downloads folder, where the tests publish manifests of the packages the build
made (test_update.py describes them)."""

import base64
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

import corvane_e2e as e2e
import polkit_sandbox as sandbox
import test_update as updates

FAILED = updates.FAILED
RESTORED = updates.RESTORED
UP_TO_DATE = updates.UP_TO_DATE
NOT_MOVED = "Failed to move the new app into place"
NEXT_EXECUTABLE = updates.NEXT_EXECUTABLE

RELEASE_TOOL = os.environ.get("CORVANE_E2E_RELEASE_TOOL", "")
SECRET_KEY = os.environ.get("CORVANE_E2E_SECRET_KEY", "")


def pkexec_processes():
    return sandbox.processes_running(sandbox.PKEXEC)


def package_downloads(reports, mark):
    return [r for r in reports.since(mark)
            if r["event"] == "download-request" and r["path"].endswith(".tar.gz")]


class PrivilegedCase(unittest.TestCase):
    """Per test: the user, the bundle installed in /opt with its policy, polkitd (started
    by the test with its rule) and the manifest answering 204; all undone afterwards."""

    def setUp(self):
        reason = sandbox.missing()
        if reason:
            if os.environ.get("CI"):
                self.fail("the privileged road cannot be tested: %s" % reason)
            self.skipTest(reason)
        if not (updates.NEXT_PACKAGE and os.path.isdir(updates.NEXT_PACKAGE)
                and updates.DOWNLOADS):
            self.fail("the update packages were not built")
        self.reports = e2e.Reports()
        updates.publish(answer="204")
        self.polkit = sandbox.Polkit()
        self.addCleanup(self.polkit.stop)
        self.addCleanup(sandbox.clear_opt)
        self.user = sandbox.User().create()
        self.addCleanup(self.user.remove)
        sandbox.install_bundle()

    def install_policy(self):
        """The policy that the installed bundle's helper prints, installed; its actions."""
        self.addCleanup(sandbox.remove_policy, sandbox.POLICY_FILE)
        return sandbox.install_policy(sandbox.BUNDLE)

    def start_program(self):
        """The user starts the program from /opt: it shows the service's page and its
        silent check at launch has asked for the manifest (204: nothing to do)."""
        mark = self.reports.mark()
        program = sandbox.UserProgram(self.user)
        self.addCleanup(program.stop)
        program.start()
        e2e.wait_until(lambda: updates.manifest_requests(self.reports, mark), 60.0,
                       what="the check at launch")
        return program

    def dialogs(self, program):
        return sandbox.Dialogs(self.user, program.process.pid, program.window)

    def as_user(self, *argv, **options):
        return self.user.run(list(argv), **options)


class Harness(PrivilegedCase):
    """What the cases stand on: the polkit rule road for the user and the program's window
    as the user sees it."""

    def probe(self):
        """A program that says who runs it, with an action of the program's prefix."""
        path = sandbox.state_file("probe")
        with open(path, "w") as f:
            f.write("#!/bin/sh\nid -u\n")
        os.chmod(path, 0o755)
        self.addCleanup(sandbox.remove_policy, "com.velmora.desktop.e2e-probe.policy")
        sandbox.write_policy("com.velmora.desktop.e2e-probe.policy",
                             sandbox.exec_policy(sandbox.ACTION_PREFIX + "e2e-probe", path))
        return path

    def test_the_rule_decides_what_pkexec_runs_for_the_user(self):
        probe = self.probe()
        self.polkit.start(sandbox.rule("YES"))
        run = self.as_user(sandbox.PKEXEC, probe)
        self.assertEqual((run.returncode, run.stdout), (0, b"0\n"), run.stderr)

        self.polkit.start(sandbox.rule("NO"))
        run = self.as_user(sandbox.PKEXEC, probe)
        self.assertEqual(run.returncode, 127, run)
        self.assertEqual(run.stdout, b"")

        # An administrator's answer is needed: an agent registered for the asking process
        # is asked, and pkexec waits until it answers (here: until it goes away).
        self.polkit.start(sandbox.rule("AUTH_ADMIN"))
        shell = self.user.popen(["/bin/sh", "-c", 'read go; "$0" "$1"; echo "status $?"',
                                 sandbox.PKEXEC, probe],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        self.addCleanup(shell.wait, 30)
        self.addCleanup(shell.kill)
        agent = sandbox.SilentAgent(self.user, shell.pid).start()
        self.addCleanup(agent.stop)
        shell.stdin.write(b"go\n")
        shell.stdin.close()
        e2e.wait_until(agent.asked, e2e.WAIT, what="polkit to ask the agent")
        self.assertEqual(len(pkexec_processes()), 1)
        agent.stop()
        out = shell.stdout.read()
        shell.wait(30)
        self.assertTrue(out.endswith(b"status 127\n"), out)

    def test_the_program_runs_as_the_user_from_the_root_owned_bundle(self):
        self.polkit.start(sandbox.rule("YES"))
        self.assertEqual(sandbox.not_root_owned(sandbox.BUNDLE), [])
        program = self.start_program()
        self.assertEqual(sandbox.processes_running(sandbox.executable_of(sandbox.BUNDLE)),
                         [program.process.pid])
        with open("/proc/%d/status" % program.process.pid) as f:
            uids = next(line for line in f if line.startswith("Uid:")).split()[1:]
        self.assertEqual(set(map(int, uids)), {self.user.uid})
        dialogs = self.dialogs(program)
        updates.choose_check_for_updates(program.window)
        dialog, texts = dialogs.wait_and_read(UP_TO_DATE)
        self.assertEqual(texts, (UP_TO_DATE,
                                 "Corvane 7.0.2 is already the latest native version."))
        dialogs.close(dialog)
        self.assertEqual(pkexec_processes(), [])


if __name__ == "__main__":
    unittest.main()
