"""The application menu, reached with the keyboard: "Reinstall Latest Version…" hands the
installer's download location to the default browser, and says so in an error dialog
when the default browser fails; View's "Reload" reloads the page."""

import unittest

import corvane_e2e as e2e

INSTALLER_URL = "https://corvane.test/downloads/Corvane.dmg"
DIALOG_TITLE = "Could not download Corvane"
DIALOG_SENTENCE = "Corvane could not open the latest installer."


def choose_reinstall(program):
    """Alt alone shows the menu bar with its first menu open, the one titled with the
    product name; End moves to its last item, "Reinstall Latest Version…"; Return
    chooses it."""
    e2e.choose_from_menu(program.window, "End", "Return")


def choose_reload(program):
    """Alt opens the first menu; Right three times walks File, Edit, View; End moves to
    View's last item, "Reload"; Return chooses it."""
    e2e.choose_from_menu(program.window, "Right", "Right", "Right", "End", "Return")


class ApplicationMenu(e2e.ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.opened = e2e.OpenLog()

    @classmethod
    def tearDownClass(cls):
        cls.opened.set_failing(False)
        super().tearDownClass()

    def setUp(self):
        # Each test begins at the main window alone, whatever a test before left open.
        for dialog in self.dialogs():
            self.close(dialog)
        super().setUp()

    def dialogs(self):
        """The program's visible windows other than the main one."""
        return [w for w in self.program.windows() if w != self.program.window]

    def close(self, dialog):
        """The dialog is not modal and has one button: Return confirms and closes it."""
        e2e.xdotool("windowfocus", "--sync", dialog, check=False)
        e2e.xdotool("key", "Return")
        e2e.wait_until(lambda: dialog not in self.dialogs(), e2e.WAIT,
                       what="the dialog to close")

    def test_failing_default_browser_shows_the_error_dialog(self):
        self.opened.set_failing(True)
        mark = self.opened.mark()
        choose_reinstall(self.program)
        self.opened.wait(mark, INSTALLER_URL)
        dialog = e2e.wait_until(self.dialogs, e2e.WAIT, what="a second window")[0]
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
        # The title is the dialog's accessible name, and its first text as well.
        if name != DIALOG_TITLE or labels[0] == DIALOG_TITLE:
            self.assertEqual(labels[0], DIALOG_TITLE)
            labels = labels[1:]
        message = labels[0] if len(labels) == 1 else "\n\n".join(labels)
        self.assertTrue(message.startswith(DIALOG_SENTENCE + "\n\n"), repr(message))
        description = message[len(DIALOG_SENTENCE) + 2:]
        self.assertIn("xdg-open", description, "the description names the command run")
        self.assertIn("3", description, "and its exit status")
        self.close(dialog)
        self.assertEqual(self.dialogs(), [])
        self.assertTrue(self.program.running())

    def test_working_default_browser_gets_the_url_and_no_dialog(self):
        self.opened.set_failing(False)
        mark = self.opened.mark()
        choose_reinstall(self.program)
        self.opened.wait(mark, INSTALLER_URL)
        # The program answers its menu again once it has handled the choice; a dialog
        # it showed would be on the screen by then.
        e2e.choose_from_menu(self.program.window, "Escape")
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
