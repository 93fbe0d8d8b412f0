"""A headless sway for the tests under Wayland: what its tree says of windows, and the
display server of corvane_e2e.display() that drives the program there as a person would.

Sway refuses to run as root, so it runs as an ordinary user (1000) of a user namespace of
its own; the program and the tools that drive it (swaymsg, grim, virtual_input.py) reach
its sockets from outside. No Xwayland: the program can only be a Wayland client there."""

import json
import os
import select
import shutil
import subprocess
import sys
import tempfile

import corvane_e2e as e2e

CONFIG = """\
output HEADLESS-1 resolution {width}x{height}
# Floating, so that a window keeps the size it asks for (tiled, sway would give it the
# whole output), as on a desktop that does not tile.
for_window [app_id=".*"] floating enable
# A window that asks with a token comes to the front, as desktops that follow the
# activation protocol bring it (sway's own default only marks it urgent).
focus_on_window_activation focus
"""

TOOLS = ("sway", "swaymsg")


class Unavailable(Exception):
    """Sway is missing here or cannot start; the text says why."""


class Sway:
    """A headless sway with one output of the given size, in a runtime folder of its own."""

    def __init__(self, width=1280, height=800):
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            raise Unavailable("%s not installed (Debian's sway package)" % " and ".join(missing))
        self.runtime = tempfile.mkdtemp(prefix="wayland.", dir=e2e.state_path(""))
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, "sway.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(CONFIG.format(width=width, height=height))
        self.log_path = os.path.join(self.runtime, "sway.log")
        self.log = open(self.log_path, "wb")
        env = {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman"}
        self.process = subprocess.Popen(
            ["unshare", "--user", "--map-user=1000", "--map-group=1000",
             shutil.which("sway"), "-c", config],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        self.socket = os.path.join(self.runtime, "wayland-1")
        self.ipc = None

        def up():
            if self.process.poll() is not None:
                raise Unavailable("sway ended with status %d: %s" % (
                    self.process.returncode, self.log_text()[-2000:]))
            ipc = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc")]
            if not ipc or not os.path.exists(self.socket):
                return None
            self.ipc = os.path.join(self.runtime, ipc[0])
            return self.message("-t", "get_version") is not None
        try:
            e2e.wait_until(up, e2e.WAIT, what="sway to start")
        except (Unavailable, TimeoutError, OSError) as e:
            self.stop()
            raise Unavailable("sway cannot start here: %s" % e) from None

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def environment(self):
        """What a client of this sway has in its environment instead of an X display."""
        return {"XDG_RUNTIME_DIR": self.runtime,
                "WAYLAND_DISPLAY": os.path.basename(self.socket)}

    def message(self, *args):
        """What swaymsg answers (parsed), or None when it fails."""
        result = subprocess.run(["swaymsg", "-s", self.ipc, "--raw", *args],
                                capture_output=True, text=True, timeout=20)
        return json.loads(result.stdout) if result.returncode == 0 else None

    def command(self, command):
        """Runs a sway command; raises when sway refuses it."""
        answer = self.message(command)
        if not answer or not all(a.get("success") for a in answer):
            raise RuntimeError("sway refused %r: %r" % (command, answer))

    def all_views(self):
        """Every window (view) in sway's tree, the scratchpad's included."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and "pid" in node:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        tree = self.message("-t", "get_tree")
        if tree:
            walk(tree)
        return found

    def views(self, pid):
        """The windows of the process in sway's tree."""
        return [v for v in self.all_views() if v.get("pid") == pid]

    def view(self, con_id):
        """The window with that container id, or None once it has gone."""
        return next((v for v in self.all_views() if v["id"] == con_id), None)

    def stop(self):
        e2e.end_process(self.process)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


# The selection's blue of a highlighted menu item (Adwaita's), and the least block of it a
# highlighted item fills: the page's links, underlined in another blue, are single rows.
SELECTED = lambda p: p[2] > 180 and p[2] - p[0] > 100
HIGHLIGHT_RUN, HIGHLIGHT_ROWS = 60, 12


def highlight(image):
    """(top, bottom, left) of the highlighted menu item in a screenshot, found as
    the tallest block of rows one under the other that each hold a long run of the
    selection's blue, or None when there is none."""
    rows = {}
    for y in range(image.height):
        run, start = 0, None
        for x in range(0, image.width, 2):
            if SELECTED(image.pixel(x, y)):
                run += 2
                start = x if start is None else start
                if run >= HIGHLIGHT_RUN:
                    rows[y] = start
                    break
            else:
                run, start = 0, None
    blocks = []
    for y in sorted(rows):
        if blocks and blocks[-1][-1] == y - 1:
            blocks[-1].append(y)
        else:
            blocks.append([y])
    block = max(blocks, key=len, default=[])
    if len(block) < HIGHLIGHT_ROWS:
        return None
    return block[0], block[-1], min(rows[y] for y in block)


class SwayDisplay:
    """The display server of the tests under Wayland: a headless sway with one output of
    1920x1080, as the X tests' screen, a virtual pointer and keyboard on its seat, and the
    desktop portal's settings on the session bus (portal_settings.py).

    What a client cannot do there by the protocol's design: place its own window, or tell
    where it lies (x and y come from sway's tree, the compositor's own placing); sway itself
    has no maximized or minimized state for a window (it tiles instead)."""

    name = "wayland"
    compositor_drags = True
    SIZE = (1920, 1080)

    def __init__(self):
        if not shutil.which("grim"):
            raise Unavailable("grim is not installed (Debian's grim package)")
        self.sway = Sway(*self.SIZE)
        self.helpers = []
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.update(self.sway.environment())
        try:
            self.hand = self._start_helper(env, "virtual_input.py", *map(str, self.SIZE))
            self.portal = self._start_helper(env, "portal_settings.py")
        except (Unavailable, TimeoutError, OSError) as e:
            self.stop()
            raise Unavailable(str(e)) from None

    def _start_helper(self, env, script, *args):
        """One of the Python programs beside this module, started once it says "ready"."""
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), script)
        helper = subprocess.Popen([sys.executable, path, *args], env=env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.helpers.append(helper)
        if self._answer(helper) != "ready":
            raise Unavailable("%s did not start" % script)
        return helper

    @staticmethod
    def _answer(helper, timeout=e2e.WAIT):
        ready, _, _ = select.select([helper.stdout], [], [], timeout)
        if not ready:
            raise TimeoutError("%s gave no answer in %.0f s" % (helper.args[1], timeout))
        line = helper.stdout.readline()
        if not line:
            raise Unavailable("%s ended with status %s" % (helper.args[1], helper.wait(10)))
        return line.strip()

    def _do(self, command):
        """Has the virtual input carry out a command; returns what it answers after "ok"."""
        self.hand.stdin.write(command + "\n")
        self.hand.stdin.flush()
        answer = self._answer(self.hand)
        if answer.split(" ")[0] != "ok":
            raise RuntimeError("virtual input %r: %s" % (command, answer))
        return answer[3:]

    def launch_environment(self):
        """What a launcher of the desktop gives a program it starts: an activation token
        of the compositor's (XDG_ACTIVATION_TOKEN), without which a running program may
        not come to the front."""
        return {"XDG_ACTIVATION_TOKEN": self._do("token")}

    def environment(self, env):
        env.pop("DISPLAY", None)
        env.update(GDK_BACKEND="wayland", **self.sway.environment())
        return env

    def stop(self):
        for helper in self.helpers:
            e2e.end_process(helper)
        self.sway.stop()

    # -- pointer and keys

    def move(self, x, y):
        self._do("move %d %d" % (x, y))

    def press(self, button=1):
        self._do("press %d" % button)

    def release(self, button=1):
        self._do("release %d" % button)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.press(button)
        self.release(button)

    def key(self, *keys, clear_modifiers=False):
        # No key of the virtual keyboard is ever left held: there is nothing to clear.
        self._do("key " + " ".join(keys))

    # -- windows

    def _view(self, window):
        view = self.sway.view(window)
        if view is None:
            raise RuntimeError("no window %r in sway's tree" % window)
        return view

    def windows(self, pid):
        return [v["id"] for v in self.sway.views(pid) if v.get("visible")]

    def app_windows(self, app_id):
        return [v["id"] for v in self.sway.all_views()
                if v.get("visible") and v.get("app_id") == app_id]

    def window_pid(self, window):
        return self._view(window)["pid"]

    def app_id(self, window):
        return self._view(window)["app_id"]

    def geometry(self, window):
        rect = self._view(window)["rect"]
        return rect["x"], rect["y"], rect["width"], rect["height"]

    def title(self, window):
        return self._view(window)["name"]

    def states(self, window):
        """What sway made of the window: "fullscreen" (it has no maximized state)."""
        return {"fullscreen"} if self._view(window)["fullscreen_mode"] == 1 else set()

    def has_focus(self, window):
        view = self.sway.view(window)
        return bool(view and view["focused"])

    def focus(self, window):
        try:
            self.sway.command("[con_id=%d] focus" % window)
            e2e.wait_until(lambda: self._view(window)["focused"], e2e.WAIT,
                           what="the window to have the focus")
        except (RuntimeError, TimeoutError):
            pass  # a window that has gone, as on X11

    def resize_window(self, window, width, height):
        self.sway.command("[con_id=%d] resize set width %d px height %d px"
                          % (window, width, height))

    def move_window(self, window, x, y):
        self.sway.command("[con_id=%d] move absolute position %d %d" % (window, x, y))

    def menu_state(self, pid):
        """What a person sees of the process's menus: popups are no windows of sway's
        tree, so the highlighted item found in the main window's area (the menu bar's
        menus open there). () when none is highlighted; a highlight not yet the same in
        two looks one after the other (a menu still opening) counts as none yet."""
        views = [v for v in self.sway.views(pid) if v.get("visible")]
        if not views:
            return ()
        main = max(views, key=lambda v: v["rect"]["width"] * v["rect"]["height"])
        x, y, width, height = (main["rect"][k] for k in ("x", "y", "width", "height"))
        width, height = min(width, 800), min(height, 600)
        looks = []
        for _ in range(2):
            try:
                looks.append(highlight(self.screenshot(x, y, width, height)))
            except (RuntimeError, subprocess.CalledProcessError):
                looks.append(None)
        if looks == [None, None]:
            return ()
        return ((main["id"], looks[0] if looks[0] == looks[1] else None),)

    # -- pixels

    def screenshot(self, x, y, width, height):
        raw = subprocess.run(["grim", "-g", "%d,%d %dx%d" % (x, y, width, height), "-t", "ppm",
                              "-"], env=self._grim_env(), capture_output=True, check=True,
                             timeout=20).stdout
        return e2e.parse_ppm(raw)

    def save_screenshot(self, path, window="root"):
        region = []
        if window != "root":
            region = ["-g", "%d,%d %dx%d" % self.geometry(window)]
        subprocess.run(["grim", *region, path], env=self._grim_env(), capture_output=True,
                       timeout=20)

    def _grim_env(self):
        return dict(PATH="/usr/bin:/bin", **self.sway.environment())
