"""Files into the page, the page onto paper, text between the page and the clipboard: the
system's file chooser and print dialog open as dialogs of the window, and what the user
picks there reaches the page (or the printer); copy and paste go through the X
clipboard, read and written with xclip."""

import hashlib
import os
import subprocess
import unittest

import corvane_e2e as e2e

# The text the page's "Copy:" line offers for selection (standin/pages/app.html).
COPY_TEXT = "amberfalcon42"
# The heading of the page's section with the print button: a printout holds it.
PRINTED_TEXT = "Exports, uploads, printing, clipboard"


def read_clipboard():
    """The X clipboard's text, or None while nobody holds it."""
    result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                            timeout=20)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None


def set_clipboard(text):
    """Puts text on the X clipboard as another program would: xclip keeps serving it in
    the background until someone else takes the clipboard."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=20)
    e2e.wait_until(lambda: read_clipboard() == text, e2e.WAIT, what="the clipboard to hold %r"
                   % text)


def transient_for(window):
    """The window that the window manager is told `window` is a dialog of, or None."""
    out = subprocess.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"],
                         capture_output=True, text=True, timeout=10).stdout
    return int(out.rsplit("#", 1)[1].strip(), 16) if "#" in out else None


def accessible_tree(pid, window_name):
    """(role name, name or text, selected, centre on the screen or None while it has no
    size) of every node of the program's window with that name, read through the
    accessibility bus (a text field's node with its text); [] while there is no such
    window."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    out = []

    def walk(node, depth=0):
        if node is None or depth > 24:
            return
        try:
            selected = node.get_state_set().contains(Atspi.StateType.SELECTED)
            role, name = node.get_role_name(), node.get_name()
            if role == "text":
                name = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
            box = node.get_extents(Atspi.CoordType.SCREEN)
            shown = box.width > 0 and box.height > 0
            centre = (box.x + box.width // 2, box.y + box.height // 2) if shown else None
            out.append((role, name, selected, centre))
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), depth + 1)
        except Exception:  # a node that went away while walking
            pass

    for win in e2e.program_windows(Atspi, pid):
        try:
            if win.get_name() == window_name:
                walk(win)
        except Exception:  # a window that went away while reading
            continue
    return out


def cells_holding(names):
    """What a dialog's list shows (its table cells' names), once it includes `names`."""
    def check(tree):
        cells = {name for role, name, *_ in tree if role == "table cell"}
        return cells if names <= cells else None
    return check


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class PageIo(e2e.ProgramTestCase):
    def dialog(self):
        """Waits for a window of the program besides its main window: the dialog."""
        program = self.program
        found = e2e.wait_until(lambda: [w for w in program.windows() if w != program.window],
                               e2e.WAIT, what="a dialog of the program")[0]
        # A dialog of the window, not a window of its own.
        self.assertEqual(transient_for(found), program.window)
        e2e.xdotool("windowfocus", "--sync", found, check=False)
        return found

    def wait_dialog_closed(self, dialog):
        e2e.wait_until(lambda: dialog not in self.program.windows(), e2e.WAIT,
                       what="the dialog to close")

    def wait_tree(self, dialog, holds, what):
        name = e2e.window_name(dialog)
        return e2e.wait_until(lambda: holds(accessible_tree(self.program.process.pid, name)),
                              e2e.WAIT, interval=0.2, what=what)

    def press_in_page(self, element, key=None):
        """A click on the element (which takes the focus), then a key."""
        mark = self.program.reports.mark()
        self.program.click_element(element)
        self.program.reports.wait(mark, event="mousedown", target=element)
        if key:
            e2e.xdotool("key", "--clearmodifiers", key)

    # -- uploads

    def make_files(self, folder, files):
        os.makedirs(folder, exist_ok=True)
        described = []
        for name, data in files:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            described.append({"name": name, "size": len(data), "sha256": sha256(data)})
        return described

    def type_location(self, dialog, location):
        """Ctrl+L gives the chooser's location field, where the location is pasted as a
        whole (typed letter by letter, the field's completion can overtake the keys); a
        click on Open goes there (Return could land in the completion's list instead)."""
        set_clipboard(location)
        e2e.xdotool("key", "ctrl+l", "ctrl+a", "ctrl+v")
        # The field may complete a folder's name with a slash.
        self.wait_tree(dialog, lambda tree: any(role == "text" and name.startswith(location)
                                                for role, name, *_ in tree),
                       "the location field to hold %s" % location)
        self.click_node(dialog, "push button", "Open")

    def click_node(self, dialog, role, name, modifier=None):
        """A click on the dialog's element with that role and name, found through the
        accessibility bus, as a person would click what they see."""
        def centre(tree):
            return next((c for r, n, _, c in tree if r == role and n == name and c), None)
        x, y = self.wait_tree(dialog, centre, "%s %r in the dialog" % (role, name))
        if modifier:
            e2e.xdotool("mousemove", x, y, "keydown", modifier, "click", 1, "keyup", modifier)
        else:
            e2e.xdotool("mousemove", x, y, "click", 1)

    def test_a_chosen_file_reaches_the_page_and_cancel_keeps_it(self):
        program = self.program
        folder = os.path.join(program.home, "to upload")
        [notes, _, _] = self.make_files(folder, [
            ("notes.txt", "notes for the page\nnaïve\n".encode()),
            ("photo.png", b"\x89PNG\r\n\x1a\n"), ("zeta.txt", b"z\n")])

        mark = program.reports.mark()
        program.click_element("up-one")
        dialog = self.dialog()
        self.type_location(dialog, folder)
        # The field accepts text files: the chooser lists those of the folder, not the image.
        listed = self.wait_tree(dialog, cells_holding({"notes.txt", "zeta.txt"}),
                                "the folder's text files")
        self.assertNotIn("photo.png", listed)
        self.click_node(dialog, "table cell", "notes.txt")
        self.click_node(dialog, "push button", "Open")
        self.wait_dialog_closed(dialog)
        chosen = program.reports.wait(mark, event="upload", target="up-one")
        self.assertEqual(chosen["files"], [notes])

        # Cancelled, the chooser leaves the field as it was.
        mark = program.reports.mark()
        program.click_element("up-one")
        dialog = self.dialog()
        e2e.xdotool("key", "Escape")
        self.wait_dialog_closed(dialog)
        kept = program.reports.wait(mark, event="upload-cancel", target="up-one")
        self.assertEqual(kept["files"], [notes])
        self.assertIsNone(program.reports.find(mark, event="upload"))

    def test_a_field_for_several_files_takes_several(self):
        program = self.program
        folder = os.path.join(program.home, "pair")
        files = self.make_files(folder, [("first.csv", b"a,b\n1,2\n"),
                                         ("second.bin", bytes(range(256)) * 4)])
        mark = program.reports.mark()
        program.click_element("up-many")
        dialog = self.dialog()
        self.type_location(dialog, folder + "/")
        # In the folder, a click on one file and a Ctrl+click on the other choose both.
        self.click_node(dialog, "table cell", "first.csv")
        self.click_node(dialog, "table cell", "second.bin", modifier="ctrl")
        self.wait_tree(dialog, lambda tree: {"first.csv", "second.bin"} <=
                       {n for r, n, selected, _ in tree if r == "table cell" and selected},
                       "both files to be chosen")
        self.click_node(dialog, "push button", "Open")
        self.wait_dialog_closed(dialog)
        chosen = program.reports.wait(mark, event="upload", target="up-many")
        self.assertEqual(sorted(chosen["files"], key=lambda f: f["name"]), files)

    # -- printing

    def print_to_file(self, dialog):
        """Chooses the "Print to File" printer (the only one without a print system) and
        prints to the file it proposes, a PDF in the home folder; returns the PDF's text
        once it holds the page's, and removes the file."""
        home = self.program.home

        def pdfs():
            return [n for n in os.listdir(home) if n.endswith(".pdf")]
        self.assertEqual(pdfs(), [])
        # The printers are listed as the dialog finds them: one is clicked once it shows.
        self.click_node(dialog, "table cell", "Print to File")
        self.wait_tree(dialog, lambda tree: ("table cell", "Print to File", True) in
                       [node[:3] for node in tree],
                       "the Print to File printer to be chosen")
        self.click_node(dialog, "push button", "Print")
        self.wait_dialog_closed(dialog)

        def printed():
            for name in pdfs():
                text = subprocess.run(["pdftotext", os.path.join(home, name), "-"],
                                      capture_output=True, timeout=30).stdout
                if PRINTED_TEXT in text.decode("utf-8", "replace"):
                    return name, text.decode("utf-8", "replace")
            return None
        name, text = e2e.wait_until(printed, e2e.WAIT, interval=0.2, what="the printed PDF")
        os.remove(os.path.join(home, name))
        return text

    def test_the_page_prints_to_a_pdf_file(self):
        mark = self.program.reports.mark()
        self.program.click_element("print-page")
        self.program.reports.wait(mark, event="print")
        text = self.print_to_file(self.dialog())
        self.assertIn("Plain text outside any drag region", text)

    def test_ctrl_p_prints_unless_the_page_takes_it(self):
        program = self.program
        # The page keeps Ctrl+P for itself: no dialog.
        self.press_in_page("print-take-label")
        mark = program.reports.mark()
        program.click_quiet_spot()
        e2e.xdotool("key", "--clearmodifiers", "ctrl+p")
        program.reports.wait(mark, event="print-key", taken=True)
        program.settle()
        self.assertEqual([w for w in program.windows() if w != program.window], [])

        # Left to the program, Ctrl+P opens the print dialog for the page.
        self.press_in_page("print-take-label")
        mark = program.reports.mark()
        program.click_quiet_spot()
        e2e.xdotool("key", "--clearmodifiers", "ctrl+p")
        program.reports.wait(mark, event="print-key", taken=False)
        self.print_to_file(self.dialog())

    # -- the clipboard

    def select_copy_text(self):
        """Selects the word to copy by pressing on the left of its first letter and dragging
        to the right of its last (beyond it is no text to stop at), as a person would."""
        program = self.program
        program.click_quiet_spot()
        width = program.loaded["rects"]["copy-text"][2]
        mark = program.reports.mark()
        program.press_drag_release("copy-text", dx=round(width * 0.96), fx=0.02)
        program.reports.wait(mark, event="selection", text=COPY_TEXT)

    def test_a_page_button_writes_the_clipboard(self):
        set_clipboard("before the click")
        mark = self.program.reports.mark()
        self.program.click_element("clip-write")
        written = self.program.reports.wait(mark, event="clipboard-write")
        self.assertTrue(written["ok"], written.get("error"))
        e2e.wait_until(lambda: read_clipboard() == written["text"], e2e.WAIT,
                       what="the page's text on the clipboard")

    def test_copy_with_the_keyboard_and_the_edit_menu_and_paste_into_a_field(self):
        program = self.program
        for how in ("Ctrl+C", "Edit menu"):
            with self.subTest(copy=how):
                set_clipboard("before " + how)
                self.select_copy_text()
                if how == "Ctrl+C":
                    e2e.xdotool("key", "--clearmodifiers", "ctrl+c")
                else:
                    # Edit is the third menu; Copy its fourth item (after a separator).
                    e2e.choose_from_menu(program.window, "Right", "Right", "Down", "Down",
                                         "Down", "Return")
                e2e.wait_until(lambda: read_clipboard() == COPY_TEXT, e2e.WAIT,
                               what="the selection on the clipboard")

        set_clipboard("pasted from the clipboard")
        mark = program.reports.mark()
        self.press_in_page("paste-field", "ctrl+a")
        e2e.xdotool("key", "--clearmodifiers", "ctrl+v")
        program.reports.wait(mark, event="field", value="pasted from the clipboard")


if __name__ == "__main__":
    unittest.main()
