"""When the page cannot be shown. With the service unreachable the window shows the
program's own page (readable, clear of the window's buttons, draggable) and gets back to
the page the user was trying to reach by itself, or at once with "Try again"; loads
stopped on purpose (a newer navigation, a download) show nothing. When the page's web
process is killed the window reloads the page by itself, and shows the program's page if
it is killed again within a minute."""

import os
import signal
import socket
import ssl
import struct
import subprocess
import threading
import time
import unittest

import corvane_e2e as e2e

# The longest wait of the back-off is a minute; the rest is room for a busy machine.
COMES_BACK = 150.0

LINK_APP = "https://app.corvane.test/page?back=1"

# The stand-in build's one wait between automatic attempts (CORVANE_DEV_RETRY_SECONDS):
# with an hour's wait none comes during a test, so that every attempt the sink sees after
# a settle point is the one the test caused.
NO_RETRY = {"CORVANE_DEV_RETRY_SECONDS": "3600"}
# With a second's wait the back-off's attempts come one after another.
QUICK_RETRY = {"CORVANE_DEV_RETRY_SECONDS": "1"}


def click_try_again(program):
    x, y = e2e.wait_own_page(program)
    e2e.xdotool("mousemove", *program.to_screen(x, y), "click", 1)
    # Off the button again, as a hand leaves it.
    e2e.xdotool("mousemove", *program.to_screen(x, y + 120))


def follow_link_to_own_page(program, element):
    """Clicks a link to an address that fails, until the program's own page stands in for
    it. On a busy machine the window now and then still shows the service's page long
    after the click, with no sign of the click's load (seen about once in a hundred runs
    under full load): as a person would, the link is clicked once more then."""
    program.click_element(element)
    try:
        return e2e.wait_own_page(program, timeout=20.0)
    except TimeoutError:
        program.click_element(element)
        return e2e.wait_own_page(program)


def kill_web_processes(program, not_these=()):
    """SIGKILL for the program's web processes (waiting for one that is not among
    not_these, say a process killed before); returns their ids."""
    pids = e2e.wait_until(lambda: [p for p in e2e.web_processes(program) if p not in not_these],
                          30.0, interval=0.2, what="a web process of the program")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    return pids


def untrusted_certificate():
    """A certificate for corvane.test that no CA the program trusts has signed: the
    paths of its PEM certificate and key."""
    folder = e2e.state_path("untrusted")
    os.makedirs(folder, exist_ok=True)
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=corvane.test",
                        "-addext", "subjectAltName=DNS:corvane.test"],
                       check=True, capture_output=True, timeout=60)
    return cert, key


class Sink:
    """Takes connections on a port of 127.0.0.1 and notes when each came, so that a test
    sees every attempt of the program to reach it. It resets each connection at once
    (on 443, as a service that is away); with hold=True it keeps each open and never
    answers (a page that takes for ever); with tls=(cert, key) it offers that
    certificate and notes every request that reaches it over TLS."""

    def __init__(self, port=443, hold=False, tls=None):
        self.times = []
        self.requests = []
        self._hold = hold
        self._held = []
        self._tls = None
        if tls is not None:
            self._tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self._tls.load_cert_chain(*tls)
        self._stop = threading.Event()
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._socket.bind(("127.0.0.1", port))
        self._socket.listen(16)
        self._socket.settimeout(0.1)
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop.is_set():
            try:
                connection, _ = self._socket.accept()
            except socket.timeout:
                continue
            self.times.append(time.monotonic())
            if self._hold:
                self._held.append(connection)
                continue
            if self._tls is not None:
                threading.Thread(target=self._answer_tls, args=(connection,),
                                 daemon=True).start()
                continue
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.close()

    def _answer_tls(self, connection):
        connection.settimeout(10.0)
        try:
            with self._tls.wrap_socket(connection, server_side=True) as tls:
                request = tls.recv(4096)
                if request:
                    self.requests.append(request)
        except (OSError, ssl.SSLError):
            pass  # the program refused the certificate
        finally:
            connection.close()

    def connections(self):
        return len(self.times)

    def wait_for_attempt(self, seen, what):
        """A connection after the first `seen`: the window's attempt to reach the page.
        WebKit opens one connection for each attempt here (the sink resets it before
        any request, so nothing is sent again on it)."""
        e2e.wait_until(lambda: self.connections() > seen, 30.0, interval=0.1, what=what)

    def close(self):
        self._stop.set()
        self._thread.join(5.0)
        self._socket.close()
        for connection in self._held:
            connection.close()


class Recovery(unittest.TestCase):
    """Each test starts a program of its own and leaves the service running."""

    def setUp(self):
        e2e.Service.start()
        self.programs = []
        self.sink = None

    def tearDown(self):
        e2e.save_screenshot(self.id().rsplit(".", 1)[-1] + "-end")
        if self.sink is not None:
            self.sink.close()
            self.sink = None
        for program in self.programs:
            program.stop()
            program.remove_home()
        e2e.Service.start()

    def start(self, page=True, env=None):
        program = e2e.Program(env=env)
        self.programs.append(program)
        return program.start(page=page)

    def assert_readable_and_clear_of_the_buttons(self, program, name):
        e2e.save_screenshot(name, program.window)
        image = e2e.window_image(program)
        # Light text on the dark background, in the middle of the window...
        light = [(x, y) for y in range(image.height // 4, image.height * 3 // 4, 2)
                 for x in range(image.width // 5, image.width * 4 // 5, 2)
                 if min(image.pixel(x, y)) >= 200]
        self.assertGreater(len(light), 150, "light text and button in the middle")
        dark = sum(1 for y in range(0, image.height, 8) for x in range(0, image.width, 8)
                   if e2e.near(image.pixel(x, y), e2e.WINDOW_BACKGROUND, 4))
        self.assertGreater(dark, image.width * image.height // 64 * 0.8,
                           "the page is the window's background colour")
        # ...and nothing of it under the three buttons, which are all there.
        for centre in e2e.traffic_lights(program.window):
            self.assertIsNotNone(centre)
        corner = [(x, y) for y in range(0, 64) for x in range(0, 160)
                  if min(image.pixel(x, y)) >= 120]
        self.assertEqual(corner, [], "no text in the buttons' corner")

    def test_started_offline_shows_its_page_then_the_service_by_itself(self):
        e2e.Service.stop()
        program = self.start(page=False)
        e2e.wait_own_page(program)
        self.assert_readable_and_clear_of_the_buttons(program, "offline-light")
        # The whole page but its button is a drag region.
        width = e2e.geometry(program.window)[2]
        before, after = program.drag_window(*program.to_screen(width // 2, 40))
        self.assertNotEqual(before, after)

        mark = program.reports.mark()
        e2e.Service.start()
        program.loaded = program.reports.wait(mark, COMES_BACK, event="loaded",
                                              url=e2e.SERVICE_PAGE)
        e2e.wait_until(program.page_painted, 30.0, interval=0.2, what="the page's paint")
        self.assertIsNone(e2e.own_page(program))

    def test_its_page_is_readable_in_the_dark_appearance_too(self):
        e2e.Service.stop()
        program = self.start(page=False, env={"GTK_THEME": "Adwaita:dark"})
        e2e.wait_own_page(program)
        self.assert_readable_and_clear_of_the_buttons(program, "offline-dark")

    def test_try_again_loads_the_link_that_failed(self):
        program = self.start(env=NO_RETRY)
        program.page_offset()  # found through the page's reports, while they reach the server
        e2e.Service.stop()
        self.sink = Sink()
        program.click_element("link-app")
        # The program's page stands in once the link's load has failed: its attempt is in.
        e2e.wait_own_page(program)
        seen = self.sink.connections()
        click_try_again(program)
        self.sink.wait_for_attempt(seen, "an attempt on Try again")
        e2e.wait_own_page(program)
        # Reload (Ctrl+R) on the program's page is Try again too.
        seen = self.sink.connections()
        program.key("ctrl+r")
        self.sink.wait_for_attempt(seen, "an attempt on Reload")
        e2e.wait_own_page(program)

        # No attempt of the window's own comes: Try again is what loads the link.
        self.sink.close()
        self.sink = None
        e2e.Service.start()
        mark = program.reports.mark()
        click_try_again(program)
        shown = program.reports.wait(mark, 30.0, event="loaded", url=LINK_APP)
        self.assertEqual(shown["early"], {"desktop": True, "authSession": True})
        program.reports.wait(mark, 30.0, event="loaded", url=e2e.SERVICE_PAGE)

    def test_a_network_change_tries_again_at_once(self):
        e2e.Service.stop()
        self.sink = Sink()
        program = self.start(page=False, env=NO_RETRY)
        e2e.wait_own_page(program)
        seen = self.sink.connections()
        # A new route is a change of the network, as the system reports it.
        route = ["198.51.100.0/24", "dev", "veth0"]
        subprocess.run(["ip", "route", "add", *route], check=True, timeout=10)
        try:
            self.sink.wait_for_attempt(seen, "an attempt once the network changed")
        finally:
            subprocess.run(["ip", "route", "del", *route], timeout=10)

    def test_try_again_never_trusts_a_certificate_that_was_refused(self):
        program = self.start(env=QUICK_RETRY)
        self.sink = Sink(8449, tls=untrusted_certificate())
        follow_link_to_own_page(program, "link-refused")
        click_try_again(program)
        e2e.wait_until(lambda: self.sink.connections() >= 3, 60.0, interval=0.2,
                       what="Try again and a retry of the back-off")
        e2e.wait_own_page(program)
        self.assertEqual(self.sink.requests, [], "nothing was sent over that connection")

    def test_a_name_that_does_not_resolve_and_a_refused_connection_give_its_page(self):
        for link in ("link-unresolved", "link-refused"):
            with self.subTest(link=link):
                program = self.start()
                follow_link_to_own_page(program, link)
                program.stop()

    def test_loads_stopped_on_purpose_show_nothing(self):
        program = self.start()
        # A page that never answers, overtaken by another link: its load is cancelled.
        self.sink = Sink(8449, hold=True)
        mark = program.reports.mark()
        program.click_element("link-refused")
        e2e.wait_until(lambda: self.sink.times, 30.0, what="the slow page's connection")
        program.click_element("link-app")
        program.reports.wait(mark, 30.0, event="loaded", url=LINK_APP)
        program.loaded = program.reports.wait(mark, 30.0, event="loaded", url=e2e.SERVICE_PAGE)
        e2e.wait_until(program.page_painted, 30.0, interval=0.2, what="the page's paint")

        # A response that becomes a download ends its navigation.
        program.click_element("dl-report")
        saved = [os.path.join(program.home, "Downloads", "report.bin"),
                 os.path.join(program.home, "report.bin")]
        e2e.wait_until(lambda: any(os.path.exists(p) for p in saved), 30.0,
                       what="the download to be saved")

        # The window still shows the service's page, and it still answers.
        self.assertIsNone(e2e.own_page(program))
        e2e.wait_until(program.page_painted, 30.0, interval=0.2, what="the page's paint")
        mark = program.reports.mark()
        program.click_element("link-app")
        program.reports.wait(mark, 30.0, event="loaded", url=LINK_APP)
        program.reports.wait(mark, 30.0, event="loaded", url=e2e.SERVICE_PAGE)

    def test_a_start_page_sent_where_the_window_does_not_go_gives_its_page(self):
        # Each one fails its own way in WebKit: data: and about: after the redirect's empty
        # answer has replaced the page, file: by ending the web process, javascript: as a
        # redirect it does not follow.
        flag = e2e.state_path("redirect-app")
        opened = e2e.OpenLog()
        for target in ("data:text/html,%3Cp%3Eaway%3C/p%3E", "about:blank",
                       "file:///etc/passwd", "javascript:document.title='away'"):
            with self.subTest(target=target):
                with open(flag, "w") as f:
                    f.write(target)
                before = opened.mark()
                program = e2e.Program()
                try:
                    try:
                        program.start(page=False)
                        e2e.wait_own_page(program)
                    finally:
                        os.remove(flag)
                    # Reload is Try again on the program's page, and only reloads the
                    # service's page should a retry of its own have brought it back first.
                    mark = program.reports.mark()
                    program.key("ctrl+r")
                    program.loaded = program.reports.wait(mark, 30.0, event="loaded",
                                                          url=e2e.SERVICE_PAGE)
                    e2e.wait_until(program.page_painted, 30.0, interval=0.2,
                                   what="the page's paint")
                    # The service's page is up: whatever the redirect handed on was handed
                    # by now.
                    self.assertEqual(opened.lines()[before:], [], "nothing handed to a program")
                finally:
                    program.stop()
                    program.remove_home()

    def test_a_killed_web_process_reloads_the_page_and_a_second_kill_shows_its_page(self):
        program = self.start()
        mark = program.reports.mark()
        killed = kill_web_processes(program)
        again = program.reports.wait(mark, 60.0, event="loaded", url=e2e.SERVICE_PAGE)
        self.assertEqual(again["late"], {"desktop": True, "authSession": True,
                                         "macApp": True, "dragInit": True})
        e2e.wait_until(program.page_painted, 30.0, interval=0.2, what="the page's paint")

        # Again, within a minute of that reload: the program's page, no reload loop.
        kill_web_processes(program, not_these=killed)
        e2e.wait_own_page(program)
        self.assert_readable_and_clear_of_the_buttons(program, "page-stopped")
        mark = program.reports.mark()
        click_try_again(program)
        program.reports.wait(mark, 60.0, event="loaded", url=e2e.SERVICE_PAGE)
        e2e.wait_until(program.page_painted, 30.0, interval=0.2, what="the page's paint")


if __name__ == "__main__":
    unittest.main()
