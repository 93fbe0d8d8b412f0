"""The update's privileged road, end to end, with the real polkit: an administrator has
installed the bundle root-owned as /opt/Corvane.app and its polkit policy, an ordinary
user runs it. The user cannot rename the bundle, so "Check for Updates…" installs through
pkexec and the bundle's own root helper, and the guard restores through the kept
bundle's helper. Each test writes the administrator's polkit rule it needs.

Runs inside standin/polkit-sandbox (root's namespace: its own /etc, /opt, /home, /tmp,
/run, system bus and polkitd; see tests/e2e/polkit_sandbox.py). The stand-in serves this
module's downloads folder, where the tests publish manifests of the packages the build
made (test_update.py describes them)."""

import io
import json
import os
import shutil
import subprocess
import tarfile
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
READY = "Corvane 7.0.3 is ready to install"
CHECK_FOR_UPDATES = "Check for Updates\u2026"

RELEASE_TOOL = os.environ.get("CORVANE_E2E_RELEASE_TOOL", "")
SECRET_KEY = os.environ.get("CORVANE_E2E_SECRET_KEY", "")


def pkexec_processes():
    return sandbox.processes_running(sandbox.PKEXEC)


def package_downloads(reports, mark):
    return [r for r in reports.since(mark)
            if r["event"] == "download-request" and r["path"].endswith(".tar.gz")]


class PrivilegedCase(unittest.TestCase):
    """Per test: the user, the bundle installed in /opt, polkitd (started by the test with
    its rule, after the policy it needs) and the manifest answering 204; all undone
    afterwards."""

    def setUp(self):
        if not os.environ.get("CORVANE_POLKIT_SANDBOX"):
            reason = "runs in standin/polkit-sandbox, as root (ctest -R e2e.privileged_update)"
            if os.environ.get("CI"):
                self.fail(reason)
            self.skipTest(reason)
        # The sandbox has checked the machine: what is missing now is the sandbox's fault.
        reason = sandbox.missing()
        if reason:
            self.fail("the sandbox is not as it should be: %s" % reason)
        if not (updates.NEXT_PACKAGE and os.path.isdir(updates.NEXT_PACKAGE)
                and updates.DOWNLOADS):
            self.fail("the update packages were not built")
        self.addCleanup(self.keep_logs, set(os.listdir(e2e.state_path(""))))
        self.reports = e2e.Reports()
        updates.publish(answer="204")
        self.polkit = sandbox.Polkit()
        self.addCleanup(self.polkit.stop)
        self.addCleanup(sandbox.clear_opt)
        self.user = sandbox.User().create()
        self.addCleanup(self.user.remove)
        sandbox.install_bundle()

    def keep_logs(self, before):
        """Keeps the logs the test left in the sandbox's state folder (the program's
        output, polkitd's, the buses', the agent's terminal) beside the test results: the
        sandbox and its state go when the module ends."""
        if not e2e.ARTIFACTS:
            return
        folder = os.path.join(e2e.ARTIFACTS, "logs", self._testMethodName)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name in sorted(set(os.listdir(e2e.state_path(""))) - before):
            path = e2e.state_path(name)
            if os.path.isfile(path) and name.endswith((".log", ".stderr", ".stdout", ".jsonl")):
                shutil.copy(path, folder)

    def install_policy(self):
        """The policy that the installed bundle's helper prints, installed; its actions."""
        self.addCleanup(sandbox.remove_policy, sandbox.POLICY_FILE)
        return sandbox.install_policy(sandbox.BUNDLE)

    def start_program(self):
        """The user starts the program from /opt: it shows the service's page, its silent
        check at launch finds nothing to do (204), and once "Check for Updates…" has said
        "Corvane is up to date" no run is under way (runs never overlap): what the test
        chooses next starts a run of its own."""
        mark = self.reports.mark()
        program = sandbox.UserProgram(self.user)
        self.addCleanup(program.stop)
        program.start()
        e2e.wait_until(lambda: updates.manifest_requests(self.reports, mark), 60.0,
                       what="the check at launch")
        dialogs = self.dialogs(program)
        updates.choose_check_for_updates(program.window)
        dialog, texts = dialogs.wait_and_read(UP_TO_DATE)
        self.assertEqual(texts, (UP_TO_DATE,
                                 "Corvane 7.0.2 is already the latest native version."))
        dialogs.close(dialog)
        self.assertEqual(pkexec_processes(), [])
        return program

    def dialogs(self, program):
        return sandbox.Dialogs(self.user, program.process.pid, program.window)

    def user_pkexec(self, program, arguments=(), **options):
        """pkexec of a program from the user's shell, as the user would type it."""
        return self.user.run(["/bin/sh", "-c", '"$@"; exit $?', "sh", sandbox.PKEXEC, program]
                             + list(arguments), **options)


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
        run = self.user_pkexec(probe)
        self.assertEqual((run.returncode, run.stdout), (0, b"0\n"), run.stderr)

        self.polkit.start(sandbox.rule("NO"))
        run = self.user_pkexec(probe)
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
        self.assertEqual(program.stderr_text(), "")



def header(size, signature):
    """The helper's input before the package: its size and its signature, a line each."""
    return ("%d\n%s\n" % (size, signature)).encode()


def next_package():
    """The bytes of the 7.0.3 package and its signature (the manifest's Base64 text)."""
    with open(os.path.join(updates.NEXT_PACKAGE, updates.package_file()), "rb") as f:
        data = f.read()
    return data, updates.next_manifest()["platforms"]["linux-x86_64"]["signature"]


def released(version, plist_version, folder):
    """A package of the built bundle with the given Info.plist version, made and signed
    with the build's key by the release tool, as a release of that version would be:
    (bytes, signature)."""
    bundle = os.path.join(folder, "v" + plist_version, "Corvane.app")
    shutil.copytree(sandbox.built_bundle(), bundle, symlinks=True)
    plist = os.path.join(bundle, "Contents", "Info.plist")
    with open(plist, encoding="utf-8") as f:
        text = f.read()
    built = updates.plist_version(bundle)
    with open(plist, "w", encoding="utf-8") as f:
        f.write(text.replace("<string>%s</string>" % built, "<string>%s</string>" % plist_version))
    out = os.path.join(folder, "v" + plist_version, "out")
    subprocess.run([RELEASE_TOOL, "--bundle", bundle, "--version", version,
                    "--secret-key", SECRET_KEY, "--base-url", "https://corvane.test/downloads/x",
                    "--out", out], check=True, capture_output=True, timeout=300)
    with open(os.path.join(out, "latest.json"), encoding="utf-8") as f:
        entry = json.load(f)["platforms"]["linux-x86_64"]
    with open(os.path.join(out, os.path.basename(entry["url"])), "rb") as f:
        return f.read(), entry["signature"]


def tar_of(folder):
    """A folder tree as a plain tar stream: not a package."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w") as tar:
        tar.add(folder, arcname=os.path.basename(folder))
    return data.getvalue()


class PrivilegedUpdate(PrivilegedCase):
    def choose_update(self, program, manifest):
        """Publishes the manifest and chooses "Check for Updates…"; returns the mark."""
        updates.publish(manifest)
        mark = self.reports.mark()
        updates.choose_check_for_updates(program.window)
        return mark

    def wait_ended(self, program):
        try:
            e2e.wait_until(lambda: program.process.poll() is not None, 120.0,
                           what="the old process to end")
        except TimeoutError as e:
            raise AssertionError("%s; its standard error: %r" % (e, program.stderr_text()))
        self.assertEqual(program.process.returncode, 0, program.stderr_text())

    def test_an_allowing_rule_installs_the_new_version_root_owned_and_restarts_into_it(self):
        self.assertEqual(self.install_policy(), {
            sandbox.UPDATE_ACTION: sandbox.helper_of(sandbox.BUNDLE),
            sandbox.RESTORE_ACTION: sandbox.helper_of(sandbox.KEPT)})
        self.polkit.start(sandbox.rule("YES"))
        program = self.start_program()
        before = sandbox.tree_digest(sandbox.BUNDLE)
        new_executable = sandbox.executable_of(sandbox.BUNDLE, NEXT_EXECUTABLE)

        mark = self.choose_update(program, updates.next_manifest())
        self.wait_ended(program)
        # The restarted program is 7.0.3 as the user: its page loads, and it asks for the
        # manifest as 7.0.3.
        pid = e2e.wait_until(lambda: sandbox.processes_running(new_executable), 60.0,
                             what="the new version's process")[0]
        self.assertIn(pid, sandbox.processes_of(self.user.uid))
        self.reports.wait(mark, 60.0, event="loaded", url=e2e.SERVICE_PAGE)
        e2e.wait_until(lambda: next((r for r in updates.manifest_requests(self.reports, mark)
                                     if r["userAgent"] == "corvane-updater/7.0.3"), None),
                       60.0, what="a manifest request from 7.0.3")
        e2e.wait_until(lambda: e2e.search("--onlyvisible", "--pid", pid), 60.0,
                       what="the new version's window")
        e2e.save_screenshot("privileged-7.0.3")

        self.assertEqual(updates.plist_version(sandbox.BUNDLE), "7.0.3")
        self.assertEqual(sandbox.not_root_owned(sandbox.BUNDLE), [])
        # The previous bundle is kept beside it as it was, root-owned: only root could
        # remove it.
        self.assertEqual(sandbox.tree_digest(sandbox.KEPT), before)
        self.assertEqual(sorted(os.listdir(sandbox.OPT)), [".Corvane.app.kept", "Corvane.app"])
        self.assertEqual(pkexec_processes(), [])
        self.assertEqual(len(package_downloads(self.reports, mark)), 1)

    def test_at_launch_the_user_is_told_of_the_new_version_and_nothing_runs_as_root(self):
        # Even where the administrator allows the update, only the user's own choice of
        # "Check for Updates…" runs pkexec.
        self.install_policy()
        self.polkit.start(sandbox.rule("YES"))
        notifications = sandbox.UserNotifications(self.user)
        self.addCleanup(notifications.stop)
        before = sandbox.tree_digest(sandbox.BUNDLE)
        updates.publish(updates.next_manifest())
        mark, notices = self.reports.mark(), notifications.mark()
        program = sandbox.UserProgram(self.user)
        self.addCleanup(program.stop)
        program.start()
        notice = notifications.wait(notices, READY, "administrator's password", 60.0)
        e2e.save_screenshot("privileged-ready-to-install")
        self.assertIn(CHECK_FOR_UPDATES, notice["actions"])
        # The notice is the launch check's last word: nothing was downloaded or run.
        self.assertEqual(package_downloads(self.reports, mark), [])
        self.assertEqual(pkexec_processes(), [])
        self.assertEqual(sandbox.tree_digest(sandbox.BUNDLE), before)
        self.assertEqual(os.listdir(sandbox.OPT), ["Corvane.app"])
        self.assertTrue(program.running())

    def test_a_denying_rule_leaves_everything_as_it_was_and_says_so_once(self):
        self.install_policy()
        self.polkit.start(sandbox.rule("NO"))
        program = self.start_program()
        before = sandbox.tree_digest(sandbox.BUNDLE)
        temporary = sandbox.listing("/tmp", self.user.tmpdir)
        dialogs = self.dialogs(program)

        mark = self.choose_update(program, updates.next_manifest())
        dialog, (title, message) = dialogs.wait_and_read(FAILED, timeout=120.0)
        e2e.save_screenshot("privileged-denied")
        self.assertTrue(message.startswith(updates.FAILED_SENTENCE + "\n\n"), message)
        self.assertIn(NOT_MOVED, message)
        self.assertEqual(dialogs.open(), [dialog], "exactly one dialog")
        dialogs.close(dialog)
        program.settle()
        self.assertEqual(dialogs.open(), [])

        self.assertEqual(len(package_downloads(self.reports, mark)), 1)
        self.assertEqual(sandbox.tree_digest(sandbox.BUNDLE), before)
        self.assertEqual(os.listdir(sandbox.OPT), ["Corvane.app"])
        self.assertEqual(sorted(sandbox.listing("/tmp", self.user.tmpdir) - temporary), [])
        self.assertEqual(pkexec_processes(), [])
        self.assertTrue(program.running())

    def test_a_new_version_that_cannot_start_is_undone_through_the_kept_helper(self):
        self.install_policy()
        self.polkit.start(sandbox.rule("YES"))
        program = self.start_program()
        before = sandbox.tree_digest(sandbox.BUNDLE)
        executable = sandbox.executable_of(sandbox.BUNDLE)

        self.choose_update(program, updates.manifest_of("exits"))
        self.wait_ended(program)
        # The guard gives 7.0.3 up to a minute to show a page before it puts 7.0.2 back.
        pid = e2e.wait_until(lambda: sandbox.processes_running(executable), 180.0,
                             what="Corvane 7.0.2 back in place and started")[0]
        window = e2e.wait_until(lambda: updates.largest_window(pid), 60.0, what="its window")
        dialogs = sandbox.Dialogs(self.user, pid, window)
        dialog, texts = dialogs.wait_and_read(RESTORED, timeout=60.0)
        e2e.save_screenshot("privileged-restored")
        self.assertEqual(texts, (RESTORED, updates.restored_message("7.0.3", "7.0.2")))
        self.assertEqual(dialogs.open(), [dialog], "exactly one dialog")
        dialogs.close(dialog)

        self.assertEqual(updates.plist_version(sandbox.BUNDLE), "7.0.2")
        self.assertEqual(sandbox.not_root_owned(sandbox.BUNDLE), [])
        self.assertEqual(sandbox.tree_digest(sandbox.BUNDLE), before)
        self.assertEqual(os.listdir(sandbox.OPT), ["Corvane.app"])
        self.assertEqual(pkexec_processes(), [])

    def test_while_pkexec_waits_for_an_administrator_the_window_answers_and_runs_stay_one(self):
        self.install_policy()
        self.polkit.start(sandbox.rule("AUTH_ADMIN"))
        program = self.start_program()
        before = sandbox.tree_digest(sandbox.BUNDLE)
        agent = sandbox.SilentAgent(self.user, program.process.pid).start()
        self.addCleanup(agent.stop)
        dialogs = self.dialogs(program)

        mark = self.choose_update(program, updates.next_manifest())
        e2e.wait_until(agent.asked, 120.0, what="polkit to ask the agent for an administrator")
        waiting = pkexec_processes()
        self.assertEqual(len(waiting), 1)

        # A page call is answered at once: the main thread does not wait for pkexec.
        calls = self.reports.mark()
        clicked = time.time()
        program.click_element("cmd-battery")
        answer = self.reports.wait(calls, e2e.WAIT, event="command", cmd="get_device_battery")
        self.assertLess(answer["ts"] - clicked, 1.0, "the page call's answer took %.2f s" %
                        (answer["ts"] - clicked))

        # A second choice while the run waits starts no second run.
        updates.choose_check_for_updates(program.window)
        program.settle()
        self.assertEqual(pkexec_processes(), waiting)
        self.assertEqual(len(updates.manifest_requests(self.reports, mark)), 1)
        self.assertEqual(len(package_downloads(self.reports, mark)), 1)
        self.assertEqual(dialogs.open(), [])

        # The agent goes away unanswered: the one run ends, with one answer, and nothing
        # was installed.
        agent.stop()
        dialog, (title, message) = dialogs.wait_and_read(FAILED, timeout=120.0)
        self.assertIn(NOT_MOVED, message)
        self.assertEqual(dialogs.open(), [dialog], "exactly one dialog")
        dialogs.close(dialog)
        self.assertEqual(pkexec_processes(), [])
        self.assertEqual(sandbox.tree_digest(sandbox.BUNDLE), before)
        self.assertEqual(os.listdir(sandbox.OPT), ["Corvane.app"])

    def test_hostile_calls_of_the_helper_change_nothing(self):
        if not (RELEASE_TOOL and SECRET_KEY):
            self.fail("the release tool and the build's key are not given "
                      "(CORVANE_E2E_RELEASE_TOOL, CORVANE_E2E_SECRET_KEY)")
        self.install_policy()
        self.polkit.start(sandbox.rule("YES"))
        helper = sandbox.helper_of(sandbox.BUNDLE)
        folder = tempfile.mkdtemp(prefix="hostile.", dir=e2e.state_path(""))
        package, signature = next_package()
        exits_folder = os.path.join(updates.PACKAGES, "exits")
        with open(os.path.join(exits_folder, next(n for n in os.listdir(exits_folder)
                                                  if n.endswith(".tar.gz"))), "rb") as f:
            exits = f.read()
        same = released("7.0.2", "7.0.2", folder)
        older = released("7.0.1", "7.0.1", folder)
        other_key = updates.signature_by_another_key(folder)
        tree = tar_of(sandbox.BUNDLE)
        # The user's own copy of the bundle in their home, with its helper.
        own_copy = os.path.join(self.user.home, "Corvane.app")
        shutil.copytree(sandbox.built_bundle(), own_copy, symlinks=True)
        sandbox.own_tree(own_copy, self.user.uid, self.user.gid)
        genuine = header(len(package), signature) + package

        # (what, rule, helper, arguments, standard input, exit status). Status 1 is the
        # helper's refusal, 2 a wrong command line, 127 pkexec's refusal.
        rows = [
            ("a folder on standard input", "prefix", helper, ["install"], sandbox.BUNDLE, 1),
            ("a folder tree in place of the package", "prefix", helper, ["install"],
             header(len(tree), signature) + tree, 1),
            ("an unsigned package", "prefix", helper, ["install"], header(len(package), "") +
             package, 1),
            ("a package signed with another key", "prefix", helper, ["install"],
             header(len(package), other_key) + package, 1),
            ("another package's signature", "prefix", helper, ["install"],
             header(len(exits), signature) + exits, 1),
            ("the installed version", "prefix", helper, ["install"],
             header(len(same[0]), same[1]) + same[0], 1),
            ("an older version", "prefix", helper, ["install"],
             header(len(older[0]), older[1]) + older[0], 1),
            ("a size larger than what follows", "prefix", helper, ["install"],
             header(len(package) + 4096, signature) + package, 1),
            ("more than the size says", "prefix", helper, ["install"], genuine + b"\0", 1),
            ("no package at all", "prefix", helper, ["install"], b"", 1),
            ("a destination path", "prefix", helper, ["install", sandbox.BUNDLE], genuine, 2),
            ("a parent folder", "prefix", helper, ["install", ".."], genuine, 2),
            ("a relative path", "prefix", helper, ["install", "Corvane.app"], genuine, 2),
            ("no command", "prefix", helper, [], genuine, 2),
            ("a restore with nothing kept", "prefix", helper, ["restore"], b"", 1),
            ("the helper of the user's own copy", "prefix", sandbox.helper_of(own_copy),
             ["install"], genuine, 127),
            ("the user's own copy, every action allowed", "every", sandbox.helper_of(own_copy),
             ["install"], genuine, 1),
        ]
        rules = {"prefix": sandbox.rule("YES"), "every": sandbox.rule("YES", prefix="")}
        running = "prefix"
        for what, rule, called, arguments, given, status in rows:
            with self.subTest(call=what):
                if rule != running:
                    self.polkit.start(rules[rule])
                    running = rule
                self.assert_refused(called, arguments, given, status)

        # The same call with the genuine package installs: each refusal was the input's.
        self.polkit.start(rules["prefix"])
        run = self.user_pkexec(helper, ["install"], input=genuine)
        self.assertEqual((run.returncode, run.stderr), (0, b""))
        self.assertEqual(updates.plist_version(sandbox.BUNDLE), "7.0.3")
        self.assertEqual(sandbox.not_root_owned(sandbox.BUNDLE), [])
        # Now that a bundle is kept, its helper (the restore's) installs nothing.
        later = os.path.join(updates.PACKAGES, "later")
        with open(os.path.join(later, next(n for n in os.listdir(later)
                                           if n.endswith(".tar.gz"))), "rb") as f:
            data = f.read()
        with self.subTest(call="an installation through the kept bundle's helper"):
            self.assert_refused(sandbox.helper_of(sandbox.KEPT), ["install"],
                                header(len(data), updates.manifest_of("later")["platforms"]
                                       ["linux-x86_64"]["signature"]) + data, 1)

    def assert_refused(self, helper, arguments, given, status):
        """pkexec of the helper by the user, with the arguments and standard input given
        (bytes, or a folder's path: the folder itself as standard input), ends with the
        status given, and nothing changed: /opt as it was, no new file of root's in /opt,
        /tmp or the user's home, the helper no longer running. Status 1, the helper's
        refusal, comes with one line that says why."""
        watched = (sandbox.OPT, "/tmp", self.user.home)
        opt_before = sandbox.tree_digest(sandbox.OPT)
        root_before = sandbox.root_owned_paths(*watched)
        if isinstance(given, str):
            descriptor = os.open(given, os.O_RDONLY | os.O_DIRECTORY)
            try:
                run = self.user_pkexec(helper, arguments, stdin=descriptor)
            finally:
                os.close(descriptor)
        else:
            run = self.user_pkexec(helper, arguments, input=given)
        self.assertEqual(run.returncode, status, run.stderr)
        if status == 1:
            lines = run.stderr.decode("utf-8", "replace").splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertTrue(lines[0].startswith("corvane-replace-bundle: "), lines)
        self.assertEqual(sandbox.tree_digest(sandbox.OPT), opt_before)
        self.assertEqual(sorted(sandbox.root_owned_paths(*watched) - root_before), [])
        self.assertEqual(sandbox.processes_running(helper), [])

if __name__ == "__main__":
    unittest.main()
