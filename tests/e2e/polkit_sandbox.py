"""The administrator's computer inside standin/polkit-sandbox, for tests of the update's
privileged road: polkitd with the rules a test writes, an ordinary user who runs the
program, and the bundle installed root-owned in /opt.

Everything here acts inside the sandbox's namespace, as root: the user is added to the
sandbox's private copy of /etc, /opt, /home, /tmp and /run are the sandbox's own, the
policies go to its copy of /usr/share/polkit-1/actions. Each piece is undone by the test
that made it (the user removed with every process of theirs ended, polkitd stopped, its
rules removed).
"""

import fcntl
import hashlib
import json
import os
import pty
import pwd
import select
import shutil
import signal
import subprocess
import sys
import termios
import time
import xml.etree.ElementTree as ElementTree

import corvane_e2e as e2e

PKEXEC = "/usr/bin/pkexec"
POLKITD = "/usr/lib/polkit-1/polkitd"
PKTTYAGENT = "/usr/bin/pkttyagent"

OPT = "/opt"
BUNDLE = os.path.join(OPT, "Corvane.app")
KEPT = os.path.join(OPT, ".Corvane.app.kept")
HELPER_NAME = "corvane-replace-bundle"
EXECUTABLE = "corvane-desktop"
ACTION_PREFIX = "com.velmora.desktop."
UPDATE_ACTION = ACTION_PREFIX + "update"
RESTORE_ACTION = ACTION_PREFIX + "restore"
POLICY_FILE = "com.velmora.desktop.policy"
USER_NAME = "corvane-e2e"

HERE = os.path.dirname(os.path.abspath(__file__))
# Debian's interpreter, which has python3-gi (the accessibility reads), for what runs as
# the user.
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def helper_of(bundle):
    return os.path.join(bundle, "Contents", "Resources", HELPER_NAME)


def executable_of(bundle, name=EXECUTABLE):
    return os.path.join(bundle, "Contents", "MacOS", name)


def missing():
    """Why the tests of the privileged road cannot run here, or None."""
    # Only where /opt, /etc and /run are the sandbox's own: never the machine's.
    if not os.environ.get("CORVANE_POLKIT_SANDBOX"):
        return "not inside standin/polkit-sandbox (it needs root)"
    if not {OPT, "/etc", "/run", "/tmp"} <= mount_points():
        return "/opt, /etc, /run and /tmp are not the sandbox's own mounts"
    if os.geteuid() != 0:
        return "not root"
    try:
        info = os.stat(PKEXEC)
    except OSError:
        return "no %s" % PKEXEC
    if not (info.st_mode & 0o4000 and info.st_uid == 0):
        return "%s is not setuid root" % PKEXEC
    for program in (POLKITD, PKTTYAGENT):
        if not os.access(program, os.X_OK):
            return "no %s" % program
    return None


def mount_points():
    """The folders where something is mounted, in this process's mount namespace."""
    with open("/proc/self/mountinfo", encoding="utf-8") as f:
        # The fifth field, with spaces and the like escaped in octal.
        return {line.split()[4].encode().decode("unicode_escape") for line in f}


def state_file(name):
    return e2e.state_path(name)


# --- polkit ------------------------------------------------------------------------------

def rule(result, prefix=ACTION_PREFIX):
    """A rule that answers `result` (YES, NO, AUTH_ADMIN, ...) for every action whose
    identifier begins with the prefix; with prefix "" for every action."""
    return ("polkit.addRule(function(action, subject) {\n"
            "  if (action.id.indexOf(%s) == 0) return polkit.Result.%s;\n"
            "});\n" % (json.dumps(prefix), result))


class Polkit:
    """polkitd on the sandbox's system bus, started with the rules given (each one file of
    /etc/polkit-1/rules.d, which holds nothing else) and the policies of
    /usr/share/polkit-1/actions as they are then. It changes to its own user, as the
    machine's would."""

    def __init__(self):
        self.rules_dir = os.environ["CORVANE_POLKIT_RULES"]
        self.process = None
        self.log_path = None

    def start(self, *rules):
        self.stop()
        for number, text in enumerate(rules):
            path = os.path.join(self.rules_dir, "%02d-corvane-e2e.rules" % number)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            os.chmod(path, 0o644)
        self.log_path = state_file("polkitd.%d.log" % time.monotonic_ns())
        log = open(self.log_path, "wb")
        self.process = subprocess.Popen([POLKITD], stdin=subprocess.DEVNULL, stdout=log,
                                        stderr=log, env={"PATH": "/usr/bin:/bin"})
        log.close()

        def ready():
            if self.process.poll() is not None:
                raise RuntimeError("polkitd ended with status %d: %s" %
                                   (self.process.returncode, self.log()))
            return "Acquired the name org.freedesktop.PolicyKit1" in self.log()
        e2e.wait_until(ready, e2e.WAIT, what="polkitd on the system bus")
        if "Finished loading, compiling and executing" not in self.log():
            raise RuntimeError("polkitd did not load its rules: %s" % self.log())
        return self

    def log(self):
        if not self.log_path:
            return ""
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        if self.process is not None:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait(10)
            self.process = None
        for name in os.listdir(self.rules_dir):
            os.remove(os.path.join(self.rules_dir, name))


def install_policy(bundle):
    """Installs the policy that the bundle's helper prints for itself as the administrator
    would: /usr/share/polkit-1/actions/com.velmora.desktop.policy (of the sandbox's copy).
    The helper prints it without root; it runs as nobody here. Returns its actions:
    {identifier: exec.path}."""
    printed = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                              helper_of(bundle), "policy"],
                             capture_output=True, timeout=30, env={"PATH": "/usr/bin:/bin"})
    if printed.returncode != 0:
        raise AssertionError("%s policy ended with status %d: %r" %
                             (helper_of(bundle), printed.returncode, printed.stderr))
    actions = policy_actions(printed.stdout)
    write_policy(POLICY_FILE, printed.stdout)
    return actions


def policy_actions(xml):
    """{action identifier: its org.freedesktop.policykit.exec.path} of a policy file."""
    root = ElementTree.fromstring(xml)
    actions = {}
    for action in root.iter("action"):
        path = None
        for annotate in action.iter("annotate"):
            if annotate.get("key") == "org.freedesktop.policykit.exec.path":
                path = (annotate.text or "").strip()
        actions[action.get("id")] = path
    return actions


def write_policy(name, xml):
    path = os.path.join(os.environ["CORVANE_POLKIT_ACTIONS"], name)
    with open(path, "wb") as f:
        f.write(xml if isinstance(xml, bytes) else xml.encode())
    os.chmod(path, 0o644)
    return path


def remove_policy(name):
    path = os.path.join(os.environ["CORVANE_POLKIT_ACTIONS"], name)
    if os.path.exists(path):
        os.remove(path)


def exec_policy(action, program):
    """A policy of one action that pkexec takes for `program`: administrators only."""
    return """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE policyconfig PUBLIC "-//freedesktop//DTD PolicyKit Policy Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/PolicyKit/1/policyconfig.dtd">
<policyconfig>
  <action id="%s">
    <description>Corvane end-to-end probe</description>
    <message>Authentication is required to run the probe</message>
    <defaults>
      <allow_any>auth_admin</allow_any>
      <allow_inactive>auth_admin</allow_inactive>
      <allow_active>auth_admin</allow_active>
    </defaults>
    <annotate key="org.freedesktop.policykit.exec.path">%s</annotate>
  </action>
</policyconfig>
""" % (action, program)


# --- the user ----------------------------------------------------------------------------

def processes_of(uid):
    """Ids of the processes whose real or effective user is uid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/status" % entry, encoding="utf-8") as f:
                for line in f:
                    if line.startswith("Uid:"):
                        real, effective = line.split()[1:3]
                        if uid in (int(real), int(effective)):
                            found.append(int(entry))
                        break
        except (OSError, ValueError):
            continue
    return [pid for pid in found if e2e.alive(pid)]


def forget_accessibility_bus():
    """Removes the accessibility bus's address from the display's root window, where the
    bus of a session announces itself and which outlives it: a program of the next session
    would try the address of a bus that has gone, and have no accessibility."""
    subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"], capture_output=True,
                   timeout=20)


class User:
    """An ordinary user of the sandbox's private /etc, with a home folder in the
    sandbox's /home, a runtime folder, a temporary folder of their own (TMPDIR) and a
    session bus of their own, as a desktop session gives them."""

    def __init__(self, name=USER_NAME):
        self.name = name
        self.uid = self.gid = None
        self.home = os.path.join("/home", name)
        self.bus = None
        self.bus_address = None

    def create(self):
        forget_accessibility_bus()
        subprocess.run(["useradd", "--no-log-init", "--no-create-home", "--user-group",
                        "--home-dir", self.home, "--shell", "/bin/sh",
                        "--comment", "Corvane end-to-end tests", self.name],
                       check=True, capture_output=True, timeout=60)
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        self.runtime = "/run/user/%d" % self.uid
        self.tmpdir = "/tmp/%s.tmp" % self.name
        for folder in (self.home, self.runtime, self.tmpdir):
            os.mkdir(folder, 0o700)
            os.chown(folder, self.uid, self.gid)
        self.bus_address = "unix:path=%s/bus" % self.runtime
        log = state_file("session-bus.%d.log" % time.monotonic_ns())
        with open(log, "wb") as errors:
            self.bus = self.popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                   "--address=" + self.bus_address, "--print-address=1"],
                                  stdout=subprocess.PIPE, stderr=errors)
        if not self.bus.stdout.readline().strip():
            raise RuntimeError("the user's session bus did not start")
        return self

    def environment(self, **extra):
        home = self.home
        env = {
            "HOME": home, "USER": self.name, "LOGNAME": self.name,
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "LANG": os.environ.get("LANG", "C.UTF-8"),
            "DISPLAY": os.environ["DISPLAY"], "GDK_BACKEND": "x11",
            "XDG_RUNTIME_DIR": self.runtime, "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "TMPDIR": self.tmpdir,
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local/state"),
            "PYTHONDONTWRITEBYTECODE": "1",
        }
        if self.bus_address is None:
            del env["DBUS_SESSION_BUS_ADDRESS"]
        env.update(extra)
        return env

    def command(self, argv):
        """argv run as the user: their ids and groups, no capability, setuid allowed."""
        return ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid,
                "--init-groups", "--"] + list(argv)

    def popen(self, argv, env=None, **options):
        options.setdefault("stdin", subprocess.DEVNULL)
        options.setdefault("cwd", self.home)
        return subprocess.Popen(self.command(argv), env=env or self.environment(), **options)

    def run(self, argv, input=None, stdin=None, timeout=120.0, env=None):
        """Runs a command as the user and returns the ended process, output captured."""
        if stdin is None and input is None:
            stdin = subprocess.DEVNULL
        return subprocess.run(self.command(argv), env=env or self.environment(),
                              cwd=self.home, input=input, stdin=stdin, capture_output=True,
                              timeout=timeout)

    def processes(self):
        return processes_of(self.uid) if self.uid is not None else []

    def remove(self):
        """Ends every process of the user, then removes the user and their folders."""
        if self.uid is None:
            return
        forget_accessibility_bus()
        def ended():
            pids = self.processes()
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            return not pids
        e2e.wait_until(ended, e2e.WAIT, interval=0.1, what="every process of the user to end")
        if self.bus is not None:
            self.bus.wait(10)
            self.bus.stdout.close()
        subprocess.run(["userdel", self.name], check=True, capture_output=True, timeout=60)
        for folder in (self.home, self.runtime, self.tmpdir):
            shutil.rmtree(folder, ignore_errors=True)
        self.uid = None


# --- the bundle --------------------------------------------------------------------------

def built_bundle():
    return os.path.dirname(os.path.dirname(os.path.dirname(e2e.PROGRAM)))


def clear_opt():
    """Ends whatever runs from /opt (a helper that a failed test left waiting for its
    input, a version of the program), then empties /opt."""
    def ended():
        pids = [int(p) for p in os.listdir("/proc") if p.isdigit()
                and os.path.realpath("/proc/%s/exe" % p).startswith(OPT + "/")
                and e2e.alive(int(p))]
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        return not pids
    e2e.wait_until(ended, e2e.WAIT, interval=0.1, what="every program of /opt to end")
    for name in os.listdir(OPT):
        path = os.path.join(OPT, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def install_bundle(source=None):
    """The administrator's installation: a copy of the built bundle (or `source`) at
    /opt/Corvane.app, every file owned by root and writable by no one else, /opt holding
    nothing else. Returns its path."""
    clear_opt()
    shutil.copytree(source or built_bundle(), BUNDLE, symlinks=True)
    own_tree(BUNDLE, 0, 0)
    return BUNDLE


def own_tree(top, uid, gid):
    """Gives a tree to uid:gid, none of it writable by group or others."""
    for root, dirs, files in os.walk(top):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.lchown(name, uid, gid)
            info = os.lstat(name)
            if not os.path.islink(name):
                os.chmod(name, info.st_mode & 0o7755)


def tree_digest(top):
    """Every path below a folder (the folder too) with its type and mode, owner and group,
    the target of a link and the content of a file, as one digest; None when there is
    nothing at top."""
    if not os.path.lexists(top):
        return None
    digest = hashlib.sha256()

    def add(path):
        info = os.lstat(path)
        digest.update(("%s %o %d %d\n" % (os.path.relpath(path, top), info.st_mode,
                                           info.st_uid, info.st_gid)).encode())
        if os.path.islink(path):
            digest.update(os.readlink(path).encode() + b"\n")
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                digest.update(hashlib.sha256(f.read()).digest())
    add(top)
    for root, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(dirs + files):
            add(os.path.join(root, name))
    return digest.hexdigest()


def not_root_owned(top):
    """The paths below top (top too) that root does not own, or that group or others
    may write (links aside)."""
    found = []
    for root, dirs, files in os.walk(top):
        for path in [root] + [os.path.join(root, n) for n in dirs + files]:
            info = os.lstat(path)
            if info.st_uid != 0 or info.st_gid != 0 or (
                    not os.path.islink(path) and info.st_mode & 0o022):
                found.append(path)
    return found


def machine_folders():
    """The folders of the machine's own /tmp and /home that the sandbox shows inside (the
    sources, the build): not the namespace's, and left out of its walks."""
    return {p for p in os.environ.get("CORVANE_POLKIT_KEPT", "").split("\n") if p}


def walk(top):
    """Every path below top, top too, the machine's folders left out."""
    skip = machine_folders()
    if not os.path.lexists(top) or top in skip:
        return
    yield top
    for root, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if os.path.join(root, d) not in skip]
        for name in dirs + files:
            yield os.path.join(root, name)


def root_owned_paths(*tops):
    """Every path below the folders given that root owns."""
    found = set()
    for top in tops:
        for path in walk(top):
            try:
                if os.lstat(path).st_uid == 0:
                    found.add(path)
            except OSError:
                continue
    return found


def listing(*tops):
    """Every path below the folders given (the folders themselves left out)."""
    return {path for top in tops for path in walk(top) if path != top}


# --- the program as the user runs it -----------------------------------------------------

class UserProgram(e2e.Program):
    """The program as the user starts it from their desktop: as that user, in their home
    folder and session bus, on the sandbox's display. Its output goes to files of the
    sandbox's state folder, not into the user's home."""

    def __init__(self, user, program=None):
        super().__init__(home=user.home, program=program or executable_of(BUNDLE))
        self.user = user

    def environment(self):
        env = self.user.environment()
        env.update(self.extra_env)
        return env

    def start_process(self, through=()):
        if through:
            raise ValueError("the user's program starts directly")
        stamp = time.monotonic_ns()
        self.stdout = open(state_file("program.%d.stdout" % stamp), "wb")
        self.stderr_path = state_file("program.%d.stderr" % stamp)
        self.stderr = open(self.stderr_path, "wb")
        self.process = self.user.popen([self.program], env=self.environment(),
                                       stdout=self.stdout, stderr=self.stderr)
        return self

    def remove_home(self):
        pass  # the user's home goes with the user


def user_copy_of(name):
    """A copy of a file of the tests' folder that the user may read (the tests' folder
    may be one they cannot)."""
    folder = state_file("user-tools")
    os.makedirs(folder, mode=0o755, exist_ok=True)
    shutil.copy(os.path.join(HERE, name), folder)
    return os.path.join(folder, name)


class UserNotifications(e2e.Notifications):
    """The desktop's notification service of the user's session (the stand-in recorder,
    run as the user on their session bus), and what it recorded."""

    def __init__(self, user):
        self.user = user
        self.path = state_file("notifications.%d.jsonl" % time.monotonic_ns())
        open(self.path, "w").close()
        os.chown(self.path, user.uid, user.gid)
        self.process = user.popen([PYTHON, user_copy_of("notification_recorder.py"),
                                   self.path])

        def ready():
            if self.process.poll() is not None:
                raise RuntimeError("the notification recorder ended with status %d"
                                   % self.process.returncode)
            return any(r.get("ready") for r in self._records())
        e2e.wait_until(ready, e2e.WAIT, what="the user's notification service")


def dialog_texts(user, pid, title, timeout=30.0):
    """(title, message) of the program's dialog with the given title, read through the
    accessibility bus of the user's session by an assistive program of the user's (a
    process of the test would keep the bus of the first user it met); None when no such
    dialog could be read."""
    script = ("import json, sys; sys.path.insert(0, sys.argv[1]); import corvane_e2e as e2e\n"
              "pid, title, timeout = int(sys.argv[2]), sys.argv[3], float(sys.argv[4])\n"
              "texts = e2e.window_texts(pid, lambda t: any(title in [n] + v\n"
              "                                             for n, v in t.items()), timeout)\n"
              "print(json.dumps(texts))\n")
    reader = os.path.dirname(user_copy_of("corvane_e2e.py"))
    read = user.run([PYTHON, "-c", script, reader, str(pid), title, str(timeout)],
                    timeout=timeout + 60)
    if read.returncode != 0:
        raise RuntimeError("the accessibility reader failed: %r" % read.stderr)
    texts = json.loads(read.stdout)
    if not texts:
        return None
    return e2e.titled_dialog_text(texts, title)


class Dialogs:
    """The top-level windows of a program other than its main window."""

    def __init__(self, user, pid, main_window):
        self.user, self.pid, self.main = user, pid, main_window

    def open(self):
        return [w for w in e2e.search("--onlyvisible", "--pid", self.pid) if w != self.main]

    def wait_and_read(self, title, timeout=60.0):
        window = e2e.wait_until(self.open, timeout, what="a dialog")[0]
        read = dialog_texts(self.user, self.pid, title)
        if read is None:
            raise AssertionError("no dialog titled %r could be read through the "
                                 "accessibility bus" % title)
        return window, read

    def close(self, window):
        e2e.xdotool("windowfocus", "--sync", window, check=False)
        e2e.xdotool("key", "Return")
        e2e.wait_until(lambda: window not in self.open(), e2e.WAIT, what="the dialog to close")


def processes_running(executable):
    """Ids of the live processes whose executable is the given file."""
    return [pid for pid in e2e.processes_running(executable) if e2e.alive(pid)]


# --- an authentication agent that never answers ------------------------------------------

class SilentAgent:
    """pkttyagent registered for one process (polkit asks it when that process's pkexec
    needs an administrator), on a terminal of its own whose keyboard never types: it shows
    its prompt and waits for ever. Runs as the user, as a desktop's agent would."""

    def __init__(self, user, pid):
        self.user, self.pid = user, pid
        self.output = b""
        self.process = None

    def start(self):
        master, slave = pty.openpty()
        ready_read, ready_write = os.pipe()
        self.master = master

        def terminal():
            # A session of its own with the terminal as its controlling one.
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        self.process = subprocess.Popen(
            self.user.command([PKTTYAGENT, "--process", str(self.pid),
                               "--notify-fd", str(ready_write)]),
            env=self.user.environment(), cwd=self.user.home, stdin=slave, stdout=slave,
            stderr=slave, pass_fds=(ready_write,), preexec_fn=terminal)
        os.close(slave)
        os.close(ready_write)
        os.set_blocking(master, False)
        try:
            # The agent closes its end of the pipe once polkit has it registered.
            def registered():
                self.read()
                if self.process.poll() is not None:
                    raise RuntimeError("pkttyagent ended with status %d: %r" %
                                       (self.process.returncode, self.output))
                readable, _, _ = select.select([ready_read], [], [], 0)
                return bool(readable) and os.read(ready_read, 1) == b""
            e2e.wait_until(registered, e2e.WAIT, what="the agent's registration")
        finally:
            os.close(ready_read)
        return self

    def read(self):
        try:
            while True:
                chunk = os.read(self.master, 4096)
                if not chunk:
                    break
                self.output += chunk
        except (BlockingIOError, OSError):
            pass
        return self.output.decode("utf-8", "replace")

    def asked(self):
        """Whether polkit has asked the agent to authenticate (its prompt shows)."""
        return "AUTHENTICATING FOR" in self.read()

    def stop(self):
        if self.process is not None:
            if self.process.poll() is None:
                self.process.kill()
            self.process.wait(10)
            self.read()
            os.close(self.master)
            self.process = None
            with open(state_file("agent.%d.log" % time.monotonic_ns()), "wb") as f:
                f.write(self.output)
