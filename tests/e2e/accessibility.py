"""Reads and drives the program through the accessibility bus (AT-SPI), as a screen
reader or switch access does: the nodes of its windows, their roles, names and states,
their actions, and where the keyboard focus is."""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import corvane_e2e as e2e  # noqa: E402

Role = Atspi.Role
State = Atspi.StateType


def application(pid):
    """The program's node on the desktop, or None while it has not registered."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                app.clear_cache()
                return app
        except GLib.Error:
            continue
    return None


def walk(node, into_documents=False, depth=0):
    """Every node under `node` (itself first), depth first; the page's document is entered
    only with into_documents (it holds the whole page). Nodes that go away while walked
    are passed over."""
    if node is None or depth > 40:
        return
    yield node
    try:
        if node.get_role() == Role.DOCUMENT_WEB and not into_documents and depth > 0:
            return
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        yield from walk(child, into_documents, depth + 1)


def find(root, role, name=None, into_documents=False):
    """The nodes under root with that role (and that name, when given)."""
    found = []
    for node in walk(root, into_documents):
        try:
            if node.get_role() == role and (name is None or node.get_name() == name):
                found.append(node)
        except GLib.Error:
            continue
    return found


def has_state(node, state):
    try:
        return node.get_state_set().contains(state)
    except GLib.Error:
        return False


def wait_find(pid, role, name=None, timeout=e2e.WAIT, into_documents=False):
    """The program's nodes of that role (and name), waited for until there is one."""
    def found():
        app = application(pid)
        return find(app, role, name, into_documents) if app is not None else None
    return e2e.wait_until(found, timeout, interval=0.2,
                          what="a %s node named %r" % (role.value_nick, name))


def focused_nodes(pid):
    """The program's nodes marked focused, each as (role, name, the roles of its
    ancestors from the application down); [] when nothing is focused."""
    found = []

    def visit(node, ancestors, depth):
        if node is None or depth > 40:
            return
        try:
            role = node.get_role()
            if has_state(node, State.FOCUSED):
                found.append((role, node.get_name(), ancestors))
            for i in range(node.get_child_count()):
                visit(node.get_child_at_index(i), ancestors + (role,), depth + 1)
        except GLib.Error:
            return
    visit(application(pid), (), 0)
    return found


def press(node):
    """Carries out the node's first action (a button's "click"), as switch access or a
    screen reader's activate command does."""
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        raise AssertionError("%r has no action" % node.get_name())
    if not action.do_action(0):
        raise AssertionError("%r refused its action" % node.get_name())


def screen_extents(node):
    """(x, y, width, height) of the node on the screen."""
    rect = node.get_extents(Atspi.CoordType.SCREEN)
    return rect.x, rect.y, rect.width, rect.height
