"""Drives the real program inside the stand-in sandbox, as a person would.

The tests run inside standin/sandbox: the stand-in service answers for the .test names,
the display is the sandbox's own Xvfb, and /usr/bin/xdg-open records what it is handed
(except for modules run with --no-open-recorder, which use the real one).
This module starts and stops the program, finds its windows, presses keys and the mouse,
reads pixels from screenshots, and reads what the stand-in page reported to the server.
The display server is the sandbox's X server (xdotool, the X test extension, X
screenshots), or, with CORVANE_E2E_DISPLAY=wayland (run.py --display wayland), a headless
Wayland compositor of the module's own (wayland.py); display() is the one in use, and the
functions below that take a window go through it.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# Set by run.py from the paths that CMake passes.
PROGRAM = os.environ.get("CORVANE_E2E_PROGRAM", "")
ARTIFACTS = os.environ.get("CORVANE_E2E_ARTIFACTS", "")

SERVICE_PAGE = "https://corvane.test/app"

# The round buttons drawn over the page, and the page's drag region behind them.
CLOSE_RED = (0xFF, 0x5F, 0x57)
MINIMIZE_YELLOW = (0xFE, 0xBC, 0x2E)
ZOOM_GREEN = (0x28, 0xC8, 0x40)
DRAG_REGION_BLUE = (0xC7, 0xD2, 0xFE)


def state_path(name):
    return os.path.join(os.environ["CORVANE_STANDIN_STATE"], name)


# How long a step that takes a moment on a quiet machine (a page load, a report, a window
# showing) may take on a busy one. Waits end as soon as their condition holds, so a long
# deadline costs nothing when all goes well.
WAIT = 30.0

# How long the program may take from its start to the service's page on the screen: the
# first start of the web view's processes on a loaded two-core machine is slow.
START_TIMEOUT = 120.0


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Returns the first truthy value of predicate(), or raises after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


# --- desktop notifications -------------------------------------------------------------

def end_process(process, grace=10):
    """Ends a helper process the test started: asked first, killed after `grace` seconds."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(grace)


class Notifications:
    """The notification recorder on the sandbox's session bus, and what it recorded."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "notifications.jsonl")
        open(self.path, "w").close()
        recorder = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "notification_recorder.py")
        self.process = subprocess.Popen([sys.executable, recorder, self.path],
                                        stdin=subprocess.DEVNULL)
        def ready():
            if self.process.poll() is not None:
                raise RuntimeError("the notification recorder ended with status %d"
                                   % self.process.returncode)
            return any(r.get("ready") for r in self._records())
        wait_until(ready, WAIT, what="the notification recorder")

    def _records(self):
        with open(self.path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def all(self):
        return [r for r in self._records() if "summary" in r]

    def mark(self):
        return len(self.all())

    def wait(self, mark, summary, body_part, timeout=20.0):
        def found():
            for record in self.all()[mark:]:
                if record["summary"] == summary and body_part in record["body"]:
                    return record
            return None
        return wait_until(found, timeout,
                          what="a notification %r naming %r" % (summary, body_part))

    def invoke(self, notification_id, action):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                        "--object-path", "/org/freedesktop/Notifications", "--method",
                        "org.corvane.standin.NotificationRecorder.Invoke",
                        str(notification_id), action], check=True, capture_output=True,
                       timeout=20)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


# --- what the page reported ------------------------------------------------------------

class Reports:
    """The server's report log, read from the start; mark() sets where waits begin."""

    def __init__(self):
        self.path = os.environ["CORVANE_STANDIN_REPORT_LOG"]

    def all(self):
        with open(self.path, encoding="utf-8") as f:
            text = f.read()
        # The server may be half-way through appending a line: only whole lines count.
        lines = text.split("\n")[:-1]
        return [json.loads(line) for line in lines if line.strip()]

    def mark(self):
        return len(self.all())

    def since(self, mark):
        return self.all()[mark:]

    def find(self, mark, **fields):
        """The first report after mark whose fields equal the given ones, or None."""
        for record in self.since(mark):
            if all(record.get(k) == v for k, v in fields.items()):
                return record
        return None

    def wait(self, mark, timeout=WAIT, **fields):
        """Waits for a report after mark whose fields equal the given ones."""
        return wait_until(lambda: self.find(mark, **fields), timeout,
                          what="a report with %r" % (fields,))


class OpenLog:
    """The URLs that /usr/bin/xdg-open was handed inside the sandbox."""

    def __init__(self):
        self.path = os.environ["CORVANE_STANDIN_OPEN_LOG"]
        self.fail_flag = os.environ["CORVANE_STANDIN_OPEN_FAIL"]
        self.hold_flag = os.environ["CORVANE_STANDIN_OPEN_HOLD"]

    def lines(self):
        with open(self.path, encoding="utf-8") as f:
            return f.read().splitlines()

    def mark(self):
        return len(self.lines())

    def wait(self, mark, url, timeout=WAIT):
        return wait_until(lambda: url in self.lines()[mark:], timeout,
                          what="xdg-open to be handed %s" % url)

    def set_failing(self, failing):
        self._set_flag(self.fail_flag, failing)

    def set_holding(self, holding):
        """While holding, the recorder waits after it has recorded a URL (a browser that
        is slow to start), until the hold ends (or two minutes have passed)."""
        self._set_flag(self.hold_flag, holding)

    @staticmethod
    def _set_flag(path, on):
        if on:
            open(path, "w").close()
        elif os.path.exists(path):
            os.remove(path)


# --- the X display ---------------------------------------------------------------------

def xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                            timeout=20)
    if check and result.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                      result.stderr.strip()))
    return result.stdout


def search(*criteria):
    """Window ids matching an xdotool search; none is not an error."""
    out = xdotool("search", *criteria, check=False)
    return [int(w) for w in out.split()]


def x11_geometry(window):
    """(x, y, width, height) of an X window, x and y on the screen."""
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def window_name(window):
    return xdotool("getwindowname", window, check=False).rstrip("\n")


def normal_hints(window):
    result = subprocess.run(["xprop", "-id", str(window), "WM_NORMAL_HINTS"],
                            capture_output=True, text=True, timeout=10)
    return result.stdout


def window_type(window):
    """The window's _NET_WM_WINDOW_TYPE as xprop prints it ("" when unset or gone)."""
    result = subprocess.run(["xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE"],
                            capture_output=True, text=True, timeout=10)
    return result.stdout if result.returncode == 0 else ""


def open_menus(pid):
    """The visible menu popups of a process (a menu bar's menus, a context menu)."""
    return [w for w in search("--onlyvisible", "--pid", pid) if "_MENU" in window_type(w)]


def highlighted_rows(image):
    """The rows (top, bottom) of a menu's highlighted item in a screenshot of the menu,
    found by the selection's blue, or None when no item is highlighted."""
    def selected(pixel):
        return pixel[2] > 180 and pixel[2] - pixel[0] > 100
    rows = [y for y in range(image.height)
            if sum(1 for x in range(0, image.width, 4) if selected(image.pixel(x, y)))
            > image.width // 8]
    return (rows[0], rows[-1]) if rows else None


def x11_menu_state(pid):
    """What a person sees of the process's open menus: each one with its highlighted
    item (None while it has none)."""
    state = []
    for menu in open_menus(pid):
        try:
            x, y, width, height = x11_geometry(menu)
            state.append((menu, highlighted_rows(x11_screenshot(x, y, width, height))))
        except (RuntimeError, subprocess.CalledProcessError):
            state.append((menu, None))  # closing while it was looked at
    return tuple(state)


def menu_state(pid):
    return display().menu_state(pid)


def choose_from_menu(window, *keys):
    """Chooses from the window's menu bar with the keyboard, as a person would who looks
    before each key: Alt alone shows the menu bar with its first menu open, and the menu
    takes keys once its first item is highlighted; each further key (a move, Return,
    Escape; each must change what the menus show) is pressed once the one before has
    shown its effect. Returns once every menu has closed again, that is once the choice
    is made."""
    shown = display()
    pid = shown.window_pid(window)
    if shown.menu_state(pid):
        raise RuntimeError("a menu of the program is open already")

    def answered(before):
        def check():
            state = shown.menu_state(pid)
            if state == before or any(rows is None for _, rows in state):
                return None
            return state or "closed"
        return check
    # The hand is on the keyboard: the pointer rests away from where the menus open (a
    # pointer over the menu bar or a menu would take the highlight from the keys).
    x, y, width, height = geometry(window)
    shown.move(x + width - 40, y + height - 40)
    shown.focus(window)
    shown.key("alt")
    state = wait_until(answered(()), WAIT, interval=0.1, what="the application menu to open")
    for key in keys:
        before = state
        shown.key(key)
        state = wait_until(answered(before), WAIT, interval=0.1,
                           what="the menu to answer %s" % key)
    wait_until(lambda: not shown.menu_state(pid), WAIT, what="the menu to close")


class Image:
    """RGB pixels of a screen region."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def find(self, colour, tolerance=24):
        """Every (x, y) whose colour is within tolerance of the given one, per channel."""
        found = []
        for y in range(self.height):
            for x in range(self.width):
                p = self.pixel(x, y)
                if all(abs(p[c] - colour[c]) <= tolerance for c in range(3)):
                    found.append((x, y))
        return found


def parse_ppm(raw):
    """Reads a binary PPM (P6) with a maximum value of 255."""
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        if raw[pos:pos + 1] == b"#":
            pos = raw.index(b"\n", pos) + 1
            continue
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pos += 1
    return Image(width, height, raw[pos:pos + width * height * 3])


def x11_screenshot(x, y, width, height):
    raw = subprocess.run(["import", "-window", "root", "-crop",
                          "%dx%d+%d+%d" % (width, height, x, y), "+repage", "-depth", "8",
                          "ppm:-"],
                         capture_output=True, check=True, timeout=20).stdout
    return parse_ppm(raw)


def save_screenshot(name, window="root"):
    """Keeps a screenshot (of the whole screen, or of a window) beside the test results;
    returns its path (or None)."""
    if not ARTIFACTS:
        return None
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name + ".png")
    display().save_screenshot(path, window)
    return path


class X11:
    """The sandbox's X server: xdotool for the pointer, the keys and windows, X
    screenshots. Without a window manager (standin/sandbox without --wm) a client places
    its own windows and nothing is ever maximized, full screen or minimized."""

    name = "x11"
    # Whether a window's drag is the compositor's own move, which starts from where the
    # pointer is when the program's request reaches it (Wayland), or follows the pointer
    # from the press (X11, where GTK moves the window).
    compositor_drags = False

    def environment(self, env):
        """The program's environment: the sandbox's own display, as it is."""
        return env

    def launch_environment(self):
        """What a launcher of the desktop adds to a program's environment: nothing, as
        under X11 any program may come to the front."""
        return {}

    def stop(self):
        pass

    # -- pointer and keys

    def move(self, x, y):
        xdotool("mousemove", x, y)

    def press(self, button=1):
        xdotool("mousedown", button)

    def release(self, button=1):
        xdotool("mouseup", button)

    def click(self, x, y, button=1):
        xdotool("mousemove", x, y, "click", button)

    def key(self, *keys, clear_modifiers=False):
        xdotool("key", *(["--clearmodifiers"] if clear_modifiers else []), *keys)

    # -- windows

    def windows(self, pid):
        """The process's visible top-level windows."""
        return search("--onlyvisible", "--pid", pid)

    def app_windows(self, app_id):
        """Every visible window of the application (its class), of any process."""
        return search("--onlyvisible", "--class", "^%s$" % app_id.replace(".", "\\."))

    def window_pid(self, window):
        return int(xdotool("getwindowpid", window).strip())

    def geometry(self, window):
        return x11_geometry(window)

    def title(self, window):
        return window_name(window)

    def focus(self, window):
        xdotool("windowfocus", "--sync", window, check=False)

    def resize_window(self, window, width, height):
        """Resizes the window as the user would (by its frame)."""
        xdotool("windowsize", window, width, height)

    def move_window(self, window, x, y):
        xdotool("windowmove", window, x, y)

    def states(self, window):
        """What the window manager made of the window: "fullscreen", "maximized"."""
        wm_state = x_property(window, "_NET_WM_STATE")
        return {name for name, atom in (("fullscreen", "_NET_WM_STATE_FULLSCREEN"),
                                        ("maximized", "_NET_WM_STATE_MAXIMIZED_VERT"))
                if atom in wm_state}

    def menu_state(self, pid):
        return x11_menu_state(pid)

    # -- pixels

    def screenshot(self, x, y, width, height):
        return x11_screenshot(x, y, width, height)

    def save_screenshot(self, path, window="root"):
        subprocess.run(["import", "-window", str(window), path], capture_output=True,
                       timeout=20)


_display = None


class DisplayUnavailable(Exception):
    """The display server the tests were asked for cannot run here; the text says why."""


def display():
    """The display server the tests drive: X11, or the Wayland compositor that
    CORVANE_E2E_DISPLAY=wayland asks for (started on first use, ended by stop_display).
    Raises DisplayUnavailable when that cannot start."""
    global _display
    if _display is None:
        if os.environ.get("CORVANE_E2E_DISPLAY", "x11") == "wayland":
            import wayland
            try:
                _display = wayland.SwayDisplay()
            except wayland.Unavailable as e:
                raise DisplayUnavailable(str(e)) from None
        else:
            _display = X11()
    return _display


def stop_display():
    global _display
    if _display is not None:
        _display.stop()
        _display = None


def on_wayland():
    return display().name == "wayland"


def skip_check_on_wayland(test, what, reason):
    """Under Wayland, reports the check `what` of a test as skipped for `reason` (a
    sub-test that is skipped) and returns True: the test leaves that check out and goes
    on with the others. Under X11 returns False."""
    if not on_wayland():
        return False
    with test.subTest(what):
        test.skipTest(reason)
    return True


def geometry(window):
    """(x, y, width, height) of a window, x and y on the screen."""
    return display().geometry(window)


def screenshot(x, y, width, height):
    return display().screenshot(x, y, width, height)


def centroid(points):
    return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))


def traffic_lights(window, width=160, height=64):
    """Centres of the red, yellow and green buttons in the window's top left corner (its
    first width x height pixels), relative to the window, or None for a colour that is
    not there."""
    x, y, _, _ = geometry(window)
    image = screenshot(x, y, width, height)
    centres = []
    for colour in (CLOSE_RED, MINIMIZE_YELLOW, ZOOM_GREEN):
        points = image.find(colour)
        # A round button about 14 pixels wide covers well over 60 pixels.
        centres.append(centroid(points) if len(points) >= 60 else None)
    return centres


# --- the program's own page -----------------------------------------------------------

# The window's background, which the program's page (shown when the service cannot be
# reached) shares; its "Try again" button, plain and under the pointer.
WINDOW_BACKGROUND = (0x0C, 0x0A, 0x09)
TRY_AGAIN_BUTTON = ((0xE7, 0xE5, 0xE4), (0xFA, 0xFA, 0xF9))


def near(colour, other, tolerance):
    return all(abs(colour[c] - other[c]) <= tolerance for c in range(3))


def window_image(program):
    x, y, width, height = geometry(program.window)
    return screenshot(x, y, width, height)


def try_again_button(image):
    """Centre of the "Try again" button in a screenshot of the window, found as rows of
    solid button colour (the text's edges only touch that colour here and there)."""
    rows = {}
    for y in range(image.height // 4, image.height * 3 // 4):
        row = [x for x in range(image.width // 4, image.width * 3 // 4)
               if any(near(image.pixel(x, y), button, 3) for button in TRY_AGAIN_BUTTON)]
        if len(row) >= 60:
            rows[y] = row
    # The tallest run of such rows one under the other.
    runs = []
    for y in sorted(rows):
        if runs and runs[-1][-1] == y - 1:
            runs[-1].append(y)
        else:
            runs.append([y])
    ys = max(runs, key=len, default=[])
    if len(ys) < 16:
        return None
    xs = [x for y in ys for x in rows[y]]
    return (min(xs) + max(xs)) / 2, (ys[0] + ys[-1]) / 2


def own_page(program):
    """Where the program's page shows its button, or None when the window shows
    something else (the service's page, another page, nothing yet)."""
    image = window_image(program)
    # Points that the service's pages cover with colours of their own; the top edge is
    # left out, where the window's buttons are.
    for x, y in ((image.width // 2, image.height // 4), (image.width // 8, image.height - 8),
                 (image.width - 24, image.height // 2)):
        if not near(image.pixel(x, y), WINDOW_BACKGROUND, 4):
            return None
    return try_again_button(image)


def wait_own_page(program, timeout=WAIT):
    return wait_until(lambda: own_page(program), timeout, interval=0.3,
                      what="the program's own page")


# --- accessibility: exact texts of native dialogs --------------------------------------

def _atspi():
    """The accessibility bus's client library, or None where it is not installed."""
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError):
        return None
    return Atspi


def program_windows(Atspi, pid):
    """The top-level accessible windows of the program with process id `pid`, as they are
    now; an application that goes away while they are read is passed over."""
    desktop = Atspi.get_desktop(0)
    windows = []
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        try:
            if app is None or app.get_process_id() != pid:
                continue
            for w in range(app.get_child_count()):
                win = app.get_child_at_index(w)
                if win is not None:
                    windows.append(win)
        except Exception:  # a node that went away while reading
            continue
    return windows


def window_texts(pid, accept, timeout=WAIT):
    """The label texts of the program's top-level windows, read through the accessibility
    bus: {window name: [label texts in order]}, waited for until accept(texts) holds.
    None when the bus or the window cannot be reached in time."""
    Atspi = _atspi()
    if Atspi is None:
        return None

    def labels(node, out, depth=0):
        if node is None or depth > 16:
            return
        try:
            if node.get_role() == Atspi.Role.LABEL:
                out.append(node.get_name())
            for i in range(node.get_child_count()):
                labels(node.get_child_at_index(i), out, depth + 1)
        except Exception:  # a node that went away while walking
            pass

    def read():
        texts = {}
        for win in program_windows(Atspi, pid):
            try:
                # The main window holds the web view's whole document: skip it.
                if win.get_role() == Atspi.Role.FRAME:
                    continue
                out = []
                labels(win, out)
                texts[win.get_name()] = out
            except Exception:  # a window that went away while reading
                continue
        return texts if accept(texts) else None

    try:
        return wait_until(read, timeout, interval=0.2, what="the program's window texts")
    except TimeoutError:
        return None


def titled_dialog_text(texts, title):
    """(title, message) of the dialog titled `title` among window_texts() results. The
    title is the dialog's accessible name and its first text as well; the message is the
    rest, its parts separated by a blank line."""
    name, labels = next((n, v) for n, v in texts.items() if title in [n] + v)
    labels = [t for t in labels if t]
    if labels and (name != title or labels[0] == title):
        labels = labels[1:]
    return title, labels[0] if len(labels) == 1 else "\n\n".join(labels)


def frame_names(pid, timeout=WAIT):
    """The names of the program's main windows (role frame) as the accessibility bus gives
    them to a screen reader, waited for until there is one; None when the bus cannot be
    reached."""
    Atspi = _atspi()
    if Atspi is None:
        return None

    def read():
        names = []
        for win in program_windows(Atspi, pid):
            try:
                if win.get_role() == Atspi.Role.FRAME:
                    names.append(win.get_name())
            except Exception:  # a window that went away while reading
                continue
        return names or None

    try:
        return wait_until(read, timeout, interval=0.2, what="the program's main window")
    except TimeoutError:
        return None


def x_property(window, name):
    """A property of an X window as xprop prints it ("" when unset or gone)."""
    result = subprocess.run(["xprop", "-id", str(window), name], capture_output=True,
                            text=True, timeout=10)
    return result.stdout.strip() if result.returncode == 0 else ""


# --- processes -------------------------------------------------------------------------

def _read_stat(pid):
    """(command name, the fields after it) of /proc/PID/stat, or None once it has gone."""
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8", errors="replace") as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()


def process_stat(pid):
    """(command name, parent id) of a process, or None once it has gone."""
    stat = _read_stat(pid)
    return None if stat is None else (stat[0], int(stat[1][1]))


def descendants(pid):
    """The ids of a process's children, their children and so on."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            found = process_stat(int(entry))
            if found:
                children.setdefault(found[1], []).append(int(entry))
    result, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            result.append(child)
            todo.append(child)
    return result


def web_processes(program):
    """The program's WebKit web processes, whether they run under bubblewrap or not."""
    found = []
    for pid in descendants(program.process.pid):
        stat = process_stat(pid)
        # The kernel keeps 15 characters of the name.
        if stat and stat[0] and "WebKitWebProcess".startswith(stat[0]):
            found.append(pid)
    return found


# --- the program -----------------------------------------------------------------------

class Service:
    """The stand-in server, taken away (its ports refuse connections) and brought back
    while the program runs (standin/service)."""

    @staticmethod
    def stop():
        subprocess.run([os.environ["CORVANE_STANDIN_SERVICE"], "stop"], check=True, timeout=30)

    @staticmethod
    def start():
        subprocess.run([os.environ["CORVANE_STANDIN_SERVICE"], "start"], check=True, timeout=60)


class ProgramEnded(Exception):
    """The program ended while a test waited for something of it."""


def processes_running(executable):
    """Ids of the processes whose executable is the given file (zombies included)."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == executable:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def alive(pid):
    """Whether a process runs (a zombie, ended and waiting for its parent, does not)."""
    stat = _read_stat(pid)
    return stat is not None and stat[1][0] != "Z"


class Launched:
    """The program as another command started it, the way the desktop does (xdg-open with
    a link): the program runs as that command's child. It stands in for the program's
    subprocess.Popen where Program uses one; the command ends when the program does."""

    def __init__(self, launcher, program, timeout=WAIT):
        self.launcher = launcher
        executable = os.path.realpath(program)

        def started():
            for pid in descendants(launcher.pid):
                try:
                    if os.path.realpath("/proc/%d/exe" % pid) == executable:
                        return pid
                except OSError:
                    continue
            if launcher.poll() is not None:
                raise ProgramEnded("%s ended with status %d before it started the program" %
                                   (launcher.args[0], launcher.returncode))
            return None
        self.pid = wait_until(started, timeout, what="%s to start the program" %
                              launcher.args[0])

    @property
    def returncode(self):
        return self.launcher.returncode

    def poll(self):
        return None if alive(self.pid) else self.launcher.poll()

    def wait(self, timeout=None):
        return self.launcher.wait(timeout)

    def send_signal(self, number):
        if alive(self.pid):
            os.kill(self.pid, number)

    def kill(self):
        self.send_signal(signal.SIGKILL)


class Program:
    """One run of the program (the built one, or the executable given), with its own
    (or a given) home folder; `env` adds variables to its environment (GTK_THEME, say),
    `umask` sets its file-creation mask (the test's own when None)."""

    def __init__(self, home=None, env=None, program=None, umask=None):
        self.home = home or tempfile.mkdtemp(prefix="home.", dir=state_path(""))
        self.extra_env = dict(env or {})
        self.program = program or PROGRAM
        self.umask = -1 if umask is None else umask
        self.reports = Reports()
        self.process = None
        self.window = None
        self.loaded = None
        self._offset = None

    def environment(self):
        env = dict(os.environ)
        home = self.home
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local/state"))
        for key in list(env):
            if key.startswith("CORVANE_"):
                del env[key]
        env = display().environment(env)
        env.update(self.extra_env)
        return env

    def start_process(self, through=()):
        """Starts the program and returns at once. With `through`, a command that starts
        the program the way the desktop does (xdg-open and a link), that command runs, and
        the program is the process it starts."""
        if not self.program or not os.access(self.program, os.X_OK):
            raise RuntimeError("no program at %r" % self.program)
        self.stdout = open(os.path.join(self.home, "stdout.txt"), "wb")
        self.stderr_path = os.path.join(self.home, "stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        process = subprocess.Popen(list(through) or [self.program], cwd=self.home,
                                   env=self.environment(), stdin=subprocess.DEVNULL,
                                   stdout=self.stdout, stderr=self.stderr, umask=self.umask)
        self.process = Launched(process, self.program) if through else process
        return self

    def start(self, timeout=START_TIMEOUT, page=True, through=()):
        """Starts the program (through a command, as start_process) and waits until its
        window shows the service's page and the page has reported its first load (with
        page=False, only until the window shows). One deadline covers the whole start; a
        program that ends on the way fails the wait at once."""
        mark = self.reports.mark()
        self.start_process(through)
        deadline = time.monotonic() + timeout

        def wait(predicate, what, interval=0.05):
            return wait_until(self.while_running(predicate, what),
                              max(deadline - time.monotonic(), 0.0), interval=interval,
                              what=what)
        try:
            if page:
                self.loaded = wait(lambda: self.reports.find(mark, event="loaded",
                                                             url=SERVICE_PAGE),
                                   "the service page's load report")
            self.window = wait(self.main_window, "the main window")
            # The page reports its load before its first paint reaches the screen.
            if page:
                wait(self.page_painted, "the page's paint", interval=0.2)
        except (TimeoutError, ProgramEnded) as e:
            raise type(e)("%s; the program's standard error: %r" %
                          (e, self.stderr_text())) from None
        self._offset = None
        return self

    def while_running(self, predicate, what):
        """predicate, raising ProgramEnded once the program has ended without it holding."""
        def check():
            value = predicate()
            if not value and self.process.poll() is not None:
                raise ProgramEnded("the program ended with status %d before %s" %
                                   (self.process.returncode, what))
            return value
        return check

    def run_beside(self, *command, timeout=30.0, **variables):
        """Runs a command as the user's desktop would beside the program: the same home
        folder and the same session bus, with any further environment variables given.
        Returns the ended process, its output captured."""
        env = self.environment()
        env.update(variables)
        return subprocess.run(list(command), cwd=self.home, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    def page_painted(self):
        """Whether the service page's drag region shows at the top of the window."""
        x, y, _, _ = geometry(self.window)
        probe = screenshot(x + 640, y + 20, 1, 1).pixel(0, 0)
        return all(abs(probe[c] - DRAG_REGION_BLUE[c]) <= 8 for c in range(3))

    def windows(self):
        """The program's visible top-level windows."""
        if self.process is None:
            return []
        return display().windows(self.process.pid)

    def main_window(self):
        best = None
        for w in self.windows():
            try:
                _, _, width, height = geometry(w)
            except RuntimeError:
                continue
            if best is None or width * height > best[1]:
                best = (w, width * height)
        return best[0] if best else None

    def stderr_text(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """Ends the program if it still runs (a terminate, then a kill)."""
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            if self.wait_exit(5.0) is None:
                self.process.kill()
                self.process.wait(5.0)
        self.stdout.close()
        self.stderr.close()

    def remove_home(self):
        shutil.rmtree(self.home, ignore_errors=True)

    # -- pointer and keys

    def focus(self):
        display().focus(self.window)

    def to_screen(self, wx, wy):
        x, y, _, _ = geometry(self.window)
        return x + int(round(wx)), y + int(round(wy))

    def page_offset(self):
        """Where the page's viewport origin is in the window. Found once, by a press on a
        quiet part of the page whose report says where the page saw it."""
        if self._offset is None:
            mark = self.reports.mark()
            wx, wy = self.QUIET_SPOT
            display().click(*self.to_screen(wx, wy))
            seen = self.reports.wait(mark, event="mousedown")
            self.reports.wait(mark, event="selection")
            self._offset = (wx - seen["x"], wy - seen["y"])
        return self._offset

    # A point in the window where the page has nothing to press on.
    QUIET_SPOT = (1150, 240)

    def click_quiet_spot(self):
        """A click where the page has nothing, which also ends any text selection."""
        self.page_offset()
        mark = self.reports.mark()
        display().click(*self.to_screen(*self.QUIET_SPOT))
        self.reports.wait(mark, event="selection")

    def element_point(self, element, rects=None, fx=0.5, fy=0.5):
        """Screen point inside a page element (fractions of its box)."""
        rects = rects or self.loaded["rects"]
        left, top, width, height = rects[element]
        ox, oy = self.page_offset()
        return self.to_screen(ox + left + width * fx, oy + top + height * fy)

    def click_element(self, element, rects=None, button=1):
        display().click(*self.element_point(element, rects), button)

    def press_drag_release(self, element, dx=160, fx=0.1):
        """A press on an element, a move to the right once the page has seen the press,
        and a release, as when selecting. Returns the page's report of the press."""
        x, y = self.element_point(element, fx=fx)
        mark = self.reports.mark()
        shown = display()
        shown.move(x, y)
        shown.press(1)
        down = self.reports.wait(mark, event="mousedown", target=element)
        for step in range(1, 5):
            shown.move(x + dx * step // 4, y)
        shown.release(1)
        return down

    def drag_window(self, x, y, dx=120, dy=70):
        """Presses at a point of the screen and moves the pointer until the window has
        followed it by (dx, dy); returns the window's position before and after.

        Where the compositor moves windows (Wayland's xdg_toplevel.move carries no
        position), its move starts from where the pointer is when the program's request
        reaches it, not from the press: the pointer then goes on, as a person's hand would,
        by as much as the window still lags behind."""
        before = geometry(self.window)[:2]
        shown = display()
        shown.move(x, y)
        shown.press(1)
        step = [0]
        lag = [0, 0]

        def followed():
            step[0] += 1
            k = min(step[0], 8)
            # At the end, a pixel back and forth so that the pointer keeps moving.
            wiggle = step[0] % 2 if step[0] > 8 else 0
            shown.move(x + dx * k // 8 - wiggle + lag[0], y + dy * k // 8 + lag[1])
            now = geometry(self.window)[:2]
            if step[0] > 8 and shown.compositor_drags:
                lag[:] = [before[0] + dx - now[0] + lag[0], before[1] + dy - now[1] + lag[1]]
            moved = abs(now[0] - before[0] - dx) <= 12 and abs(now[1] - before[1] - dy) <= 12
            return now if moved else None
        try:
            after = wait_until(followed, WAIT, interval=0.1,
                               what="the window to follow the pointer")
        finally:
            shown.release(1)
        return before, after

    def wait_context_menu(self):
        """Waits for the web view's context menu, which opens on a secondary press."""
        pid = self.process.pid
        return wait_until(lambda: open_menus(pid), WAIT, what="the context menu")

    def close_context_menu(self):
        """Closes the open context menu with Escape, as a person would, and waits until it
        has gone (nothing to do when it closed already)."""
        pid = self.process.pid
        if open_menus(pid):
            xdotool("key", "Escape")
            wait_until(lambda: not open_menus(pid), WAIT, what="the context menu to close")

    def settle(self):
        """Returns once the program has handled every input event sent so far: it answers
        its menu bar again (opened and closed with the keyboard)."""
        choose_from_menu(self.window, "Escape")

    def key(self, *keys):
        self.focus()
        display().key(*keys, clear_modifiers=True)


class ProgramTestCase(unittest.TestCase):
    """Tests that share one running program, started once for the class and ended with
    its home folder afterwards. Each test begins with it running and showing the
    service's page: when a test before left it otherwise, it is started anew."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program().start()

    def setUp(self):
        if not (self.program.running() and self.program.page_painted()):
            self.program.stop()
            self.program.remove_home()
            type(self).program = Program().start()

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.program.remove_home()
