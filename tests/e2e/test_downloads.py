"""Downloads and new-window links: every download lands in the Downloads folder under a
safe name of its own, never over a file that is there, and the user is told how it went
(a desktop notification, read through a recorder of the notification service); a click
that asks for a new window opens the page in the default browser."""

import os
import tempfile
import unittest

import corvane_e2e as e2e

# Served by the stand-in (standin/server.py): what each download link must save.
EXPORT_CSV = b"id,name\n1,Ada\n2,Grace\n"
REPORT_BIN = bytes(range(256)) * 64
# What the page's own exports hold (standin/pages/everyday.js): a blob it builds, and a
# data: URL.
BLOB_EXPORT = "id,total,note\n1,9.50,café\n2,12.00,naïve\n".encode()
DATA_EXPORT = b"when,what\n2026-12-17,data export\n"
WRITTEN_BY_HAND = b"a report the user wrote, not to be touched\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Downloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.notifications = e2e.Notifications(e2e.state_path(""))
        home = tempfile.mkdtemp(prefix="home.", dir=e2e.state_path(""))
        cls.downloads = os.path.join(home, "Downloads")
        os.makedirs(cls.downloads)
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        with open(os.path.join(cls.downloads, "report.bin"), "wb") as f:
            f.write(WRITTEN_BY_HAND)
        cls.opened = e2e.OpenLog()
        cls.opened.set_failing(False)
        cls.program = e2e.Program(home).start()

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.program.remove_home()
        cls.notifications.stop()

    def files(self):
        return set(os.listdir(self.downloads))

    def download(self, element, saved_name):
        """Clicks a download link and waits for the notification of its finished file."""
        mark = self.notifications.mark()
        self.program.click_element(element)
        return self.notifications.wait(mark, "Download complete", saved_name)

    REFUSED_BLANK = "https://example.test/page?blank=1"

    def settled_browser_log(self, opened):
        """What the browser was handed since the mark, before a later click that reaches
        it: a link the program hands over, whose arrival settles the log. That link is
        left out."""
        later = self.opened.mark()
        self.program.click_element("blank-refused")
        self.opened.wait(later, self.REFUSED_BLANK)
        lines = self.opened.lines()[opened:]
        self.assertEqual(lines[-1], self.REFUSED_BLANK, lines)
        return lines[:-1]

    def assertNoTemporaryFiles(self):
        self.assertEqual([n for n in self.files() if n.startswith(".")], [])

    def free_names(self, stem, extension, count):
        """The next `count` names a download of stem+extension must get, numbered as the
        program numbers taken names."""
        taken, names, n = self.files(), [], 0
        while len(names) < count:
            name = stem + extension if n == 0 else "%s (%d)%s" % (stem, n, extension)
            if name not in taken:
                names.append(name)
            n += 1
        return names

    def test_the_same_download_twice_keeps_both_and_the_users_own_file(self):
        before = self.files()
        csv_names = self.free_names("file", ".csv", 2)
        # report.bin was there before: the downloads take numbered names beside it.
        report_names = self.free_names("report", ".bin", 2)
        self.assertNotIn("report.bin", report_names)
        mark = self.notifications.mark()
        for name in csv_names:
            self.download("dl-csv", name)
        for name in report_names:
            self.download("dl-report", name)

        self.assertEqual(self.files() - before, set(csv_names + report_names))
        for name in csv_names:
            self.assertEqual(read(os.path.join(self.downloads, name)), EXPORT_CSV)
        for name in report_names:
            self.assertEqual(read(os.path.join(self.downloads, name)), REPORT_BIN)
        self.assertEqual(read(os.path.join(self.downloads, "report.bin")), WRITTEN_BY_HAND)
        self.assertNoTemporaryFiles()

        # One notification for each finished file, naming it, from the program.
        done = [r for r in self.notifications.all()[mark:] if r["summary"] == "Download complete"]
        for name in csv_names + report_names:
            self.assertEqual(len([r for r in done if r["body"].startswith(name + " was saved")]),
                             1, name)
        self.assertTrue(all(r["desktop_entry"] == "com.velmora.desktop" for r in done), done)
        self.assertTrue(all("Open Folder" in r["actions"] for r in done), done)

    def test_files_the_page_makes_are_saved_and_never_handed_to_the_browser(self):
        for element, stem, data in (("ex-blob", "export", BLOB_EXPORT),
                                    ("ex-data", "data-export", DATA_EXPORT)):
            with self.subTest(export=element):
                # A file of the export's name that was there before stays as it was.
                own = os.path.join(self.downloads, stem + ".csv")
                if not os.path.exists(own):
                    with open(own, "wb") as f:
                        f.write(WRITTEN_BY_HAND)
                before = self.files()
                names = self.free_names(stem, ".csv", 2)
                opened = self.opened.mark()
                for name in names:
                    self.download(element, name)
                self.assertEqual(self.files() - before, set(names))
                for name in names:
                    self.assertEqual(read(os.path.join(self.downloads, name)), data)
                self.assertEqual(read(own), WRITTEN_BY_HAND)
                self.assertEqual(self.settled_browser_log(opened), [])
                self.assertNoTemporaryFiles()
        self.assertTrue(self.program.page_painted(), "the window kept its page")

    def test_a_blob_page_opened_rather_than_saved_goes_nowhere(self):
        before = self.files()
        mark = self.notifications.mark()
        opened = self.opened.mark()
        reports = self.program.reports.mark()
        self.program.click_element("ex-blob-show")
        url = self.program.reports.wait(reports, event="export", target="ex-blob-show")["url"]
        self.assertTrue(url.startswith("blob:https://corvane.test/"), url)
        # Settled once a later click has reached the browser: a blob: page is the page's
        # own data, which no other program could open.
        self.assertEqual(self.settled_browser_log(opened), [])
        # Neither shown nor saved: the window keeps its page, and a later download is the
        # only file and the only notification since.
        self.assertTrue(self.program.page_painted())
        [later] = self.free_names("file", ".csv", 1)
        self.download("dl-csv", later)
        self.assertEqual(self.files(), before | {later})
        self.assertEqual([r for r in self.notifications.all()[mark:]
                          if later not in r["summary"] + r["body"]], [])

    def test_a_data_export_over_the_cap_fails_and_leaves_nothing(self):
        before = self.files()
        mark = self.notifications.mark()
        opened = self.opened.mark()
        self.program.click_element("ex-data-big")
        failed = self.notifications.wait(mark, "Download failed", "too-large.bin")
        self.assertIn("8 MiB", failed["body"])
        self.assertEqual(self.files(), before)
        self.assertEqual(self.settled_browser_log(opened), [])
        self.assertFalse([r for r in self.notifications.all()[mark:]
                          if r["summary"] == "Download complete"])

    def test_open_folder_opens_the_downloads_folder(self):
        shown = self.download("dl-report", ".bin")
        actions = shown["actions"]
        key = actions[actions.index("Open Folder") - 1]
        opened = self.opened.mark()
        self.notifications.invoke(shown["id"], key)
        self.opened.wait(opened, "file://" + self.downloads)

    def test_suggested_names_never_leave_the_downloads_folder(self):
        home = self.program.home
        outside_before = set(os.listdir(home)), set(os.listdir(os.path.dirname(home)))
        before = self.files()
        for name in ("../x", ".bashrc", "sub/dir.txt"):
            # The link suggests the next name at each click.
            reports = self.program.reports.mark()
            mark = self.notifications.mark()
            self.program.click_element("dl-unsafe")
            self.program.reports.wait(reports, event="click", target="dl-unsafe", name=name)
            self.notifications.wait(mark, "Download complete", "")
            wanted = ("named %s\n" % name).encode()
            found = [n for n in self.files() - before
                     if read(os.path.join(self.downloads, n)) == wanted]
            self.assertEqual(len(found), 1, (name, found))
            self.assertFalse(found[0].startswith("."), found)
            self.assertNotIn("/", found[0])
        self.assertEqual((set(os.listdir(home)), set(os.listdir(os.path.dirname(home)))),
                         outside_before)
        self.assertNoTemporaryFiles()

    def test_a_download_cut_off_by_the_server_leaves_nothing_and_says_so(self):
        before = self.files()
        mark = self.notifications.mark()
        self.program.click_element("dl-cut")
        self.notifications.wait(mark, "Download failed", "cut.bin")
        self.assertEqual(self.files(), before)
        self.assertFalse([r for r in self.notifications.all()[mark:]
                          if r["summary"] == "Download complete"])

    def test_a_slow_download_shows_its_progress_in_the_same_notification(self):
        mark = self.notifications.mark()
        self.program.click_element("dl-slow")
        progress = self.notifications.wait(mark, "Downloading slow.bin", " of ")
        done = self.notifications.wait(mark, "Download complete", "slow")
        # The finished download takes the place of its progress: one notification.
        self.assertEqual(done["replaces_id"], progress["id"])
        saved = done["body"].split(" was saved")[0]
        self.assertEqual(read(os.path.join(self.downloads, saved)), REPORT_BIN)

    def test_new_window_links_open_in_the_default_browser(self):
        program = self.program
        allowed = "https://app.corvane.test/page?blank=1"
        refused = self.REFUSED_BLANK
        opened = self.opened.mark()
        reports = program.reports.mark()
        program.click_element("blank-app")
        self.opened.wait(opened, allowed)
        # A second click, handled after the first: by then the first is complete.
        program.click_element("blank-refused")
        self.opened.wait(opened, refused)
        self.assertEqual(self.opened.lines()[opened:], [allowed, refused])
        # Neither page was loaded by the program, and the window kept its page: the page
        # it had still answers a click (a page loaded in its place would not), and by
        # then had either been loaded, it would have said so.
        program.click_quiet_spot()
        self.assertEqual([r for r in program.reports.since(reports) if r["event"] == "loaded"],
                         [])
        self.assertTrue(program.page_painted())


if __name__ == "__main__":
    unittest.main()
