"""The application menu, reached with the keyboard: "Reinstall Latest Version…" hands the
installer's download location to the default browser, and says so in an error dialog
when the default browser fails; View's "Reload" reloads the page."""

import time
import unittest

import corvane_e2e as e2e

INSTALLER_URL = "https://corvane.test/downloads/Corvane.dmg"
DIALOG_TITLE = "Could not download Corvane"
DIALOG_SENTENCE = "Corvane could not open the latest installer."


def choose_reinstall(program):
    """Alt alone shows the menu bar with its first menu open, the one titled with the
    product name; End moves to its last item, "Reinstall Latest Version…"; Return
    chooses it."""
    program.focus()
    for key in ("alt", "End", "Return"):
        e2e.xdotool("key", key)
        time.sleep(0.25)


def choose_reload(program):
    """Alt opens the first menu; Right three times walks File, Edit, View; End moves to
    View's last item, "Reload"; Return chooses it."""
    program.focus()
    for key in ("alt", "Right", "Right", "Right", "End", "Return"):
        e2e.xdotool("key", key)
        time.sleep(0.25)


class ApplicationMenu(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = e2e.Program().start()
        cls.opened = e2e.OpenLog()

    @classmethod
    def tearDownClass(cls):
        cls.opened.set_failing(False)
        cls.program.stop()
        cls.program.remove_home()

    def dialogs(self):
        """The program's visible windows other than the main one."""
        return [w for w in self.program.windows() if w != self.program.window]

    def test_failing_default_browser_shows_the_error_dialog(self):
        self.opened.set_failing(True)
        mark = self.opened.mark()
        choose_reinstall(self.program)
        self.opened.wait(mark, INSTALLER_URL)
        dialog = e2e.wait_until(self.dialogs, 5.0, what="a second window")[0]
        e2e.save_screenshot("reinstall-dialog")
        self.assertEqual(e2e.window_name(dialog), DIALOG_TITLE)
        # What the dialog says, read through the accessibility bus: its title (as the
        # window's title, or as its first text) and the message, a sentence, a blank
        # line and the failure's description.
        texts = e2e.window_texts(self.program.process.pid,
                                 lambda t: any(DIALOG_SENTENCE in " ".join(v) for v in t.values()))
        self.assertIsNotNone(texts, "the dialog's texts, read through the accessibility bus")
        name, labels = next((n, v) for n, v in texts.items()
                            if DIALOG_SENTENCE in " ".join(v))
        labels = [t for t in labels if t]
        if name != DIALOG_TITLE:
            self.assertEqual(labels[0], DIALOG_TITLE)
            labels = labels[1:]
        message = labels[0] if len(labels) == 1 else "\n\n".join(labels)
        self.assertTrue(message.startswith(DIALOG_SENTENCE + "\n\n"), repr(message))
        description = message[len(DIALOG_SENTENCE) + 2:]
        self.assertIn("xdg-open", description, "the description names the command run")
        self.assertIn("3", description, "and its exit status")
        # The dialog is not modal and has one button: Return confirms and closes it.
        e2e.xdotool("windowfocus", "--sync", dialog, check=False)
        e2e.xdotool("key", "Return")
        e2e.wait_until(lambda: not self.dialogs(), 5.0, what="the dialog to close")
        self.assertTrue(self.program.running())

    def test_working_default_browser_gets_the_url_and_no_dialog(self):
        self.opened.set_failing(False)
        mark = self.opened.mark()
        choose_reinstall(self.program)
        self.opened.wait(mark, INSTALLER_URL)
        time.sleep(0.5)
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(self.opened.lines()[mark:], [INSTALLER_URL])
        self.assertTrue(self.program.running())

    def test_view_reload_reloads_the_page(self):
        mark = self.program.reports.mark()
        choose_reload(self.program)
        again = self.program.reports.wait(mark, event="loaded", url=e2e.SERVICE_PAGE)
        self.assertEqual(again["navigationType"], "reload")
        self.assertEqual(again["mousedownListeners"], 1)


if __name__ == "__main__":
    unittest.main()
