#!/usr/bin/env python3
"""A pointer and a keyboard for a wlroots compositor without input devices (a headless
sway), through its virtual-pointer and virtual-keyboard protocols: a person's hand for the
tests under Wayland. libwayland-client and libxkbcommon through ctypes: Debian 12 has no
Python binding of Wayland.

    virtual_input.py WIDTH HEIGHT   (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor;
                                     WIDTH x HEIGHT is the size of its output layout)

It prints "ready" once both devices are on the seat, then takes one command a line on its
standard input and answers "ok" once the compositor has had it (or "error: ..."):

    move X Y        the pointer to (X, Y) of the layout
    press BUTTON    a pointer button down (1 left, 2 middle, 3 right)
    release BUTTON
    key COMBO...    each combination pressed and released in turn, as xdotool names them:
                    key names are X keysym names, modifiers ctrl, alt, shift and super
                    ("ctrl+q", "F11", "alt", "ctrl+plus")
    token           an activation token, as a launcher gets one for the program it
                    starts (xdg-activation); the answer is "ok TOKEN"
"""

import ctypes
import os
import sys
import tempfile

client = ctypes.CDLL("libwayland-client.so.0")


class Message(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p),
                ("types", ctypes.c_void_p)]


class Interface(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_int),
                ("method_count", ctypes.c_int), ("methods", ctypes.POINTER(Message)),
                ("event_count", ctypes.c_int), ("events", ctypes.POINTER(Message))]


class Argument(ctypes.Union):
    _fields_ = [("u", ctypes.c_uint32), ("s", ctypes.c_char_p), ("o", ctypes.c_void_p)]


# Each message's argument types, all null, with room for the longest message (five
# arguments): the library needs none for what is sent here, the new objects' interfaces
# being given with each request that makes one.
NO_TYPES = (ctypes.c_void_p * 8)()


def interface(name, version, requests, events=()):
    """A protocol interface of requests and events, each (name, signature)."""
    def messages(pairs):
        return (Message * max(len(pairs), 1))(
            *[Message(n.encode(), s.encode(), ctypes.cast(NO_TYPES, ctypes.c_void_p))
              for n, s in pairs])
    methods, signals = messages(requests), messages(events)
    made = Interface(name.encode(), version, len(requests), methods, len(events), signals)
    made._keep = (methods, signals)
    return made


POINTER_MANAGER = interface("zwlr_virtual_pointer_manager_v1", 1,
                            [("create_virtual_pointer", "?on"), ("destroy", "")])
POINTER = interface("zwlr_virtual_pointer_v1", 1,
                    [("motion", "uff"), ("motion_absolute", "uuuuu"), ("button", "uuu"),
                     ("axis", "uuf"), ("frame", ""), ("axis_source", "u"),
                     ("axis_stop", "uu"), ("axis_discrete", "uufi"), ("destroy", "")])
KEYBOARD_MANAGER = interface("zwp_virtual_keyboard_manager_v1", 1,
                             [("create_virtual_keyboard", "on")])
KEYBOARD = interface("zwp_virtual_keyboard_v1", 1,
                     [("keymap", "uhu"), ("key", "uuu"), ("modifiers", "uuuuu"),
                      ("destroy", "")])
ACTIVATION = interface("xdg_activation_v1", 1,
                       [("destroy", ""), ("get_activation_token", "n"), ("activate", "so")])
ACTIVATION_TOKEN = interface("xdg_activation_token_v1", 1,
                             [("set_serial", "uo"), ("set_app_id", "s"), ("set_surface", "o"),
                              ("commit", ""), ("destroy", "")], [("done", "s")])
SEAT = Interface.in_dll(client, "wl_seat_interface")
REGISTRY = Interface.in_dll(client, "wl_registry_interface")

client.wl_display_connect.restype = ctypes.c_void_p
client.wl_display_connect.argtypes = [ctypes.c_char_p]
client.wl_display_roundtrip.argtypes = [ctypes.c_void_p]
client.wl_display_dispatch.argtypes = [ctypes.c_void_p]
client.wl_proxy_add_listener.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
client.wl_proxy_destroy.argtypes = [ctypes.c_void_p]
client.wl_proxy_marshal_array_constructor_versioned.restype = ctypes.c_void_p
client.wl_proxy_marshal_array_constructor_versioned.argtypes = [
    ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(Argument), ctypes.POINTER(Interface),
    ctypes.c_uint32]

GLOBAL = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32,
                          ctypes.c_char_p, ctypes.c_uint32)
DONE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p)
GLOBAL_REMOVE = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)


def request(proxy, opcode, arguments, made=None, version=1):
    """Sends a request; returns the new object when it makes one of interface `made`."""
    array = (Argument * max(len(arguments), 1))(*arguments)
    return client.wl_proxy_marshal_array_constructor_versioned(
        proxy, opcode, array, ctypes.byref(made) if made else None, version)


xkb = ctypes.CDLL("libxkbcommon.so.0")
xkb.xkb_context_new.restype = ctypes.c_void_p
xkb.xkb_keymap_new_from_names.restype = ctypes.c_void_p
xkb.xkb_keymap_new_from_names.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
xkb.xkb_keymap_get_as_string.restype = ctypes.c_void_p
xkb.xkb_keymap_get_as_string.argtypes = [ctypes.c_void_p, ctypes.c_int]
xkb.xkb_keymap_min_keycode.argtypes = xkb.xkb_keymap_max_keycode.argtypes = [ctypes.c_void_p]
xkb.xkb_keymap_key_get_syms_by_level.argtypes = [
    ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
    ctypes.POINTER(ctypes.POINTER(ctypes.c_uint32))]
xkb.xkb_state_new.restype = ctypes.c_void_p
xkb.xkb_state_new.argtypes = [ctypes.c_void_p]
xkb.xkb_state_update_key.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_int]
xkb.xkb_state_serialize_mods.argtypes = [ctypes.c_void_p, ctypes.c_int]
xkb.xkb_state_serialize_mods.restype = ctypes.c_uint32
xkb.xkb_state_serialize_layout.argtypes = [ctypes.c_void_p, ctypes.c_int]
xkb.xkb_state_serialize_layout.restype = ctypes.c_uint32
xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
xkb.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]

MODIFIERS = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L", "super": "Super_L"}
# Linux input codes of the pointer's buttons; xkb keycodes are evdev codes plus 8.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
EVDEV_OFFSET = 8


class Keymap:
    """The default layout (us), as the text the compositor is given and as a table from
    keysyms to the key and level that give them."""

    def __init__(self):
        context = xkb.xkb_context_new(0)
        self.keymap = xkb.xkb_keymap_new_from_names(context, None, 0)
        if not self.keymap:
            sys.exit("virtual_input: no keyboard layout")
        text = ctypes.string_at(xkb.xkb_keymap_get_as_string(self.keymap, 1))
        self.text = text + b"\0"
        self.state = xkb.xkb_state_new(self.keymap)
        self.keys = {}
        for code in range(xkb.xkb_keymap_min_keycode(self.keymap),
                          xkb.xkb_keymap_max_keycode(self.keymap) + 1):
            for level in (0, 1):
                syms = ctypes.POINTER(ctypes.c_uint32)()
                for n in range(xkb.xkb_keymap_key_get_syms_by_level(self.keymap, code, 0,
                                                                     level, ctypes.byref(syms))):
                    self.keys.setdefault(syms[n], (code - EVDEV_OFFSET, level))

    def key(self, name):
        """(evdev code, whether Shift is needed) of a keysym name."""
        sym = xkb.xkb_keysym_from_name(name.encode(), 0)
        if not sym or sym not in self.keys:
            raise ValueError("no key gives %r" % name)
        code, level = self.keys[sym]
        return code, level == 1

    def presses(self, combo):
        """The keys to press, in order, for a combination such as ctrl+shift+Tab."""
        *mods, last = combo.split("+")
        if last.lower() in MODIFIERS and not mods:
            last = MODIFIERS[last.lower()]  # a modifier alone, as "alt" opens the menu bar
        codes = [self.key(MODIFIERS[m.lower()])[0] for m in mods]
        code, shifted = self.key(last)
        if shifted:
            codes.append(self.key("Shift_L")[0])
        return codes + [code]

    def modifiers(self, code, pressed):
        """The modifiers (depressed, latched, locked, group) after a key goes down or up:
        a virtual keyboard's client tells them itself."""
        xkb.xkb_state_update_key(self.state, code + EVDEV_OFFSET, 1 if pressed else 0)
        return [xkb.xkb_state_serialize_mods(self.state, kind) for kind in (1, 2, 4)] + \
            [xkb.xkb_state_serialize_layout(self.state, 0x80)]


class Hand:
    """The virtual devices on the seat, and the commands that move them."""

    def __init__(self, display, pointer, keyboard, activation, width, height, keymap):
        self.display, self.pointer, self.keyboard = display, pointer, keyboard
        self.activation = activation
        self.width, self.height, self.keymap = width, height, keymap
        self.time = 0

    def now(self):
        # Event times only need to grow.
        self.time += 10
        return self.time

    def run(self, line):
        """Carries out a command; returns what the answer says after "ok"."""
        verb, *args = line.split()
        if verb == "token":
            return self.token()
        if verb == "move":
            x, y = (max(0, min(int(a), limit - 1)) for a, limit in
                    zip(args, (self.width, self.height)))
            request(self.pointer, 1, [Argument(u=self.now()), Argument(u=x), Argument(u=y),
                                      Argument(u=self.width), Argument(u=self.height)])
            request(self.pointer, 4, [])
        elif verb in ("press", "release"):
            request(self.pointer, 2, [Argument(u=self.now()), Argument(u=BUTTONS[int(args[0])]),
                                      Argument(u=1 if verb == "press" else 0)])
            request(self.pointer, 4, [])
        elif verb == "key":
            for combo in args:
                codes = self.keymap.presses(combo)
                for code, pressed in [(c, True) for c in codes] + \
                        [(c, False) for c in reversed(codes)]:
                    request(self.keyboard, 1, [Argument(u=self.now()), Argument(u=code),
                                               Argument(u=1 if pressed else 0)])
                    request(self.keyboard, 2, [Argument(u=m) for m in
                                               self.keymap.modifiers(code, pressed)])
        else:
            raise ValueError("unknown command %r" % verb)
        if client.wl_display_roundtrip(self.display) < 0:
            raise RuntimeError("the compositor closed the connection")
        return ""

    def token(self):
        """A token made with no serial and no surface: the compositor takes it as a
        launcher's (a token of an input event is not needed for one)."""
        made = request(self.activation, 1, [Argument(o=None)], ACTIVATION_TOKEN)
        got = []
        callbacks = (DONE(lambda _data, _token, text: got.append(text.decode())),)
        listener = (ctypes.c_void_p * 1)(ctypes.cast(callbacks[0], ctypes.c_void_p))
        client.wl_proxy_add_listener(made, listener, None)
        request(made, 3, [])
        while not got:
            if client.wl_display_roundtrip(self.display) < 0:
                raise RuntimeError("the compositor closed the connection")
        request(made, 4, [])
        client.wl_proxy_destroy(made)
        return got[0]


def keymap_fd(text):
    """A file descriptor of a file that holds the text, for the compositor to map."""
    with tempfile.TemporaryFile() as f:
        f.write(text)
        f.flush()
        return os.dup(f.fileno())


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    keymap = Keymap()
    display = client.wl_display_connect(None)
    if not display:
        sys.exit("virtual_input: cannot connect to the Wayland display")
    # wl_display.get_registry
    registry = request(display, 1, [Argument(o=None)], REGISTRY)
    globals_ = {}

    def on_global(_data, _registry, name, iface, version):
        globals_[iface.decode()] = (name, version)
    # Kept referenced while the connection lives: the library calls them.
    callbacks = (GLOBAL(on_global), GLOBAL_REMOVE(lambda *_: None))
    listener = (ctypes.c_void_p * 2)(*[ctypes.cast(c, ctypes.c_void_p) for c in callbacks])
    client.wl_proxy_add_listener(registry, listener, None)
    client.wl_display_roundtrip(display)

    def bind(iface, version):
        if iface.name.decode() not in globals_:
            sys.exit("virtual_input: the compositor has no %s" % iface.name.decode())
        name, _ = globals_[iface.name.decode()]
        # wl_registry.bind(name, interface, version, new_id)
        return request(registry, 0, [Argument(u=name), Argument(s=iface.name),
                                     Argument(u=version), Argument(o=None)], iface, version)
    seat = bind(SEAT, 1)
    pointers = bind(POINTER_MANAGER, 1)
    keyboards = bind(KEYBOARD_MANAGER, 1)
    activation = bind(ACTIVATION, 1)
    pointer = request(pointers, 0, [Argument(o=seat), Argument(o=None)], POINTER)
    keyboard = request(keyboards, 0, [Argument(o=seat), Argument(o=None)], KEYBOARD)
    # keymap(format xkb_v1, fd, size)
    fd = keymap_fd(keymap.text)
    request(keyboard, 0, [Argument(u=1), Argument(u=fd), Argument(u=len(keymap.text))])
    if not (pointer and keyboard) or client.wl_display_roundtrip(display) < 0:
        sys.exit("virtual_input: the compositor refused the virtual devices")
    hand = Hand(display, pointer, keyboard, activation, width, height, keymap)
    print("ready", flush=True)
    for line in sys.stdin:
        try:
            print(("ok " + hand.run(line)).strip(), flush=True)
        except (ValueError, KeyError, IndexError) as e:
            print("error: %s" % e, flush=True)


if __name__ == "__main__":
    main()
