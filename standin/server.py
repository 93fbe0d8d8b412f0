#!/usr/bin/env python3
"""HTTPS stand-in for the Corvane service and its neighbours, for local runs and tests.

It answers, by Host header, for the .test names that the stand-in build of the program
uses: the service's page (a test page that follows the hosted page contract), another page
of the service, the downloads folder (update manifest, packages, installer), the identity
provider's authorize endpoint, the service API, and any other host with a plain page
naming the host asked for.

Pages report what they saw with POST /__report; each report is appended to the report
log as one JSON line, so that tests can read what the page saw, in order.
"""

import argparse
import json
import mimetypes
import os
import posixpath
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PAGES_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")

SERVICE_HOST = "corvane.test"
APP_HOST = "app.corvane.test"
API_HOST = "api.corvane.test"
IDP_HOST = "project.supabase.test"
AUTH_CALLBACK = "corvane://auth/callback?code=standin"

# What the page offers for download (see Handler.serve_file).
EXPORT_CSV = b"id,name\n1,Ada\n2,Grace\n"
REPORT_BIN = bytes(range(256)) * 64

# A report is a small JSON object; anything larger is refused.
MAX_REPORT_BYTES = 64 * 1024


class ReportLog:
    """Appends one JSON object per line; every line is flushed before the answer."""

    def __init__(self, path):
        self._lock = threading.Lock()
        self._file = open(path, "a", encoding="utf-8") if path else None

    def append(self, record):
        if self._file is None:
            return
        line = json.dumps(record, ensure_ascii=False, sort_keys=True)
        with self._lock:
            self._file.write(line + "\n")
            self._file.flush()


def read_page(name):
    with open(os.path.join(PAGES_DIR, name), "rb") as f:
        return f.read()


def safe_join(root, url_path):
    """Maps a URL path below a folder, refusing anything that climbs out of it."""
    parts = []
    for part in urllib.parse.unquote(url_path).split("/"):
        if part in ("", "."):
            continue
        if part == ".." or "\\" in part or "\0" in part:
            return None
        parts.append(part)
    full = os.path.join(root, *parts)
    real_root = os.path.realpath(root)
    if os.path.commonpath([real_root, os.path.realpath(full)]) != real_root:
        return None
    return full


def hold_until(ready, interval, timeout=120):
    """Checks `ready()` every `interval` seconds until it holds (True) or `timeout`
    seconds have passed (False): how the benchmark's held requests wait."""
    deadline = time.monotonic() + timeout
    while not ready():
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)
    return True


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    # A client that gives up (or refuses the certificate) is normal here; say nothing
    # unless asked to.
    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)


class Handler(BaseHTTPRequestHandler):
    server_version = "CorvaneStandin/1"
    protocol_version = "HTTP/1.1"

    # Quiet: tests read the report log, not the access log.
    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("%.3f %s %s\n" % (time.time(), self.host(), fmt % args))

    def host(self):
        host = (self.headers.get("Host") or "").strip().lower()
        if host.startswith("["):
            return host
        return host.rsplit(":", 1)[0] if ":" in host else host

    def send_body(self, status, body, content_type, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for key, value in (extra or {}).items():
            self.send_header(key, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_text(self, status, text):
        self.send_body(status, text.encode("utf-8"), "text/plain; charset=utf-8")

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        host = self.host()
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/standin/"):
            return self.serve_asset(path[len("/standin/"):])
        if path == "/__bench-armed":
            return self.send_text(200 if self.bench_armed() else 404, "")
        if path == "/__bench-plan":
            return self.serve_bench_plan()
        if path == "/__bench-turn":
            return self.serve_bench_turn()
        if host == SERVICE_HOST and path.startswith("/downloads/"):
            return self.serve_download(path[len("/downloads/"):])
        if host == SERVICE_HOST and path.startswith("/files/"):
            return self.serve_file(path[len("/files/"):])
        if host == SERVICE_HOST and path in ("/app", "/app/"):
            away = self.app_redirect()
            if away is not None:
                return self.send_body(302, b"", "text/plain", {"Location": away})
            self.hold_app_page()
            return self.send_body(200, read_page("app.html"), "text/html; charset=utf-8")
        if host == SERVICE_HOST and path == "/links":
            return self.send_links(urllib.parse.urlsplit(self.path).query)
        if host == SERVICE_HOST and path == "/redirect":
            return self.send_onward(path, urllib.parse.urlsplit(self.path).query)
        if path == "/framed" and host != SERVICE_HOST:
            return self.send_body(200, read_page("framed.html"), "text/html; charset=utf-8")
        if host == IDP_HOST and path == "/auth/v1/authorize":
            self.server.reports.append(
                {"event": "authorize", "host": host, "url": self.path, "ts": time.time()})
            # hold=1 keeps the sign-in open on a plain page, as a provider's form would.
            if "hold=1" in urllib.parse.urlsplit(self.path).query.split("&"):
                return self.send_body(200, read_page("other.html"), "text/html; charset=utf-8")
            return self.send_body(302, b"", "text/plain", {"Location": AUTH_CALLBACK})
        if host == API_HOST:
            body = json.dumps({"service": "corvane-standin", "host": host, "path": path})
            return self.send_body(200, body.encode("utf-8"), "application/json")
        return self.send_body(200, read_page("other.html"), "text/html; charset=utf-8")

    def send_onward(self, path, query):
        """Sends the page on to ?to= with a 302."""
        to = urllib.parse.parse_qs(query).get("to", [""])[0]
        return self.send_body(302, b"", "text/plain", {"Location": to})

    def send_links(self, query):
        """The links page; with ?refresh= it refreshes itself to that URL as it loads."""
        page = read_page("links.html")
        to = urllib.parse.parse_qs(query).get("refresh", [""])[0]
        if to:
            meta = '<meta http-equiv="refresh" content="0;url=%s">' % (
                to.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;"))
            page = page.replace(b"<head>", b"<head>" + meta.encode("utf-8"), 1)
        return self.send_body(200, page, "text/html; charset=utf-8")

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        if path != "/__report":
            return self.send_text(404, "not found\n")
        try:
            length = int(self.headers.get("Content-Length") or "0")
        except ValueError:
            length = -1
        if length < 0 or length > MAX_REPORT_BYTES:
            return self.send_text(413, "report too large\n")
        try:
            record = json.loads(self.rfile.read(length).decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError):
            return self.send_text(400, "report is not JSON\n")
        if not isinstance(record, dict) or not isinstance(record.get("event"), str):
            return self.send_text(400, "report needs an event\n")
        record["host"] = self.host()
        record.setdefault("url", self.headers.get("Referer", ""))
        record["ts"] = time.time()
        self.server.reports.append(record)
        self.send_body(204, b"", "text/plain")

    def hold_app_page(self):
        """While the state folder holds a file `hold-app`, the service's page is answered
        only once it is removed (or after two minutes): a load of the page that a test
        keeps under way. A held request is reported (`page-held`) as its hold begins."""
        flag = os.path.join(self.server.state_dir, "hold-app") if self.server.state_dir else ""
        if not flag or not os.path.exists(flag):
            return
        self.server.reports.append({"event": "page-held", "path": self.path,
                                    "host": self.host(), "ts": time.time()})
        hold_until(lambda: not os.path.exists(flag), 0.05)

    def app_redirect(self):
        """While the state folder holds a file `redirect-app`, the service's page answers
        with a 302 to the URL the file names (a service that sends its start page away)."""
        state = self.server.state_dir
        if not state:
            return None
        try:
            with open(os.path.join(state, "redirect-app")) as f:
                return f.read().strip()
        except FileNotFoundError:
            return None

    def bench_armed(self):
        state = self.server.state_dir
        return bool(state) and os.path.exists(os.path.join(state, "bench-armed"))

    def serve_bench_plan(self):
        """The plan of a benchmark run (bench/host_overhead) for the page's bench.js. Not
        armed: 404 at once. Armed: held until the benchmark writes the plan, so that the
        page starts its calls only after the benchmark has read the memory figures."""
        if not self.bench_armed():
            return self.send_text(404, "no benchmark\n")
        plan = os.path.join(self.server.state_dir, "bench-plan.json")
        hold_until(lambda: os.path.exists(plan), 0.02)
        try:
            with open(plan, "rb") as f:
                body = f.read()
        except OSError:
            return self.send_text(404, "no benchmark plan\n")
        self.send_body(200, body, "application/json")

    def serve_bench_turn(self):
        """Held until the benchmark gives the asking page its turn (?runner=&block=), so
        that two hosts' pages time their blocks of calls by turns. Reading the small turn
        file every 2 ms costs well under 1 % of a core, alike for both pages."""
        if not self.bench_armed():
            return self.send_text(404, "no benchmark\n")
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        wanted = "%s:%s" % (query.get("runner", [""])[0], query.get("block", [""])[0])
        turn = os.path.join(self.server.state_dir, "bench-turn")

        def given():
            try:
                with open(turn) as f:
                    return f.read() == wanted
            except OSError:
                return False

        if not hold_until(given, 0.002):
            return self.send_text(404, "no turn\n")
        self.send_body(204, b"", "text/plain")

    def serve_asset(self, name):
        if name not in ("page.css", "page.js", "bench.js", "probe.js", "probe.html",
                        "frame.html", "everyday.css", "everyday.js", "fullscreen.js", "links.js"):
            return self.send_text(404, "not found\n")
        ctype = {".css": "text/css", ".html": "text/html"}.get(
            os.path.splitext(name)[1], "text/javascript")
        self.send_body(200, read_page(name), ctype + "; charset=utf-8")

    def serve_file(self, name):
        """Files the page offers for download: a plain file (the page names it), an
        attachment the server names, an attachment named by the query (?name=), one that
        arrives slowly, and one that the server cuts off half-way."""
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        if name == "export.csv":
            return self.send_body(200, EXPORT_CSV, "text/csv; charset=utf-8")
        if name == "report":
            return self.send_body(200, REPORT_BIN, "application/octet-stream",
                                  {"Content-Disposition": 'attachment; filename="report.bin"'})
        if name == "named":
            suggested = query.get("name", [""])[0]
            disposition = "attachment; filename*=UTF-8''" + urllib.parse.quote(suggested, safe="")
            return self.send_body(200, ("named " + suggested + "\n").encode("utf-8"),
                                  "application/octet-stream",
                                  {"Content-Disposition": disposition})
        if name == "slow":
            # The report's bytes in 16 pieces over about three seconds.
            self.send_attachment_head("slow.bin", len(REPORT_BIN))
            piece = len(REPORT_BIN) // 16
            for start in range(0, len(REPORT_BIN), piece):
                self.wfile.write(REPORT_BIN[start:start + piece])
                self.wfile.flush()
                time.sleep(0.2)
            return None
        if name == "cut":
            # Announces far more than it sends, then closes the connection.
            self.send_attachment_head("cut.bin", 4 * len(REPORT_BIN))
            self.wfile.write(REPORT_BIN)
            self.wfile.flush()
            return self.drop_connection()
        return self.send_text(404, "not found\n")

    def send_attachment_head(self, filename, length):
        """The head of a 200 answer with an attachment of that name and announced length;
        the body is the caller's."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="%s"' % filename)
        self.send_header("Content-Length", str(length))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()

    def drop_connection(self):
        """Closes the connection without (the rest of) an answer."""
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def serve_download(self, rel):
        """Files of the downloads folder. Each request is reported (`download-request`,
        with its path and User-Agent), and so is each answer with a body or a 204 once it
        is sent whole (`download-answered`, with its path and status): a test may change
        what is published after that without changing the answer. A file NAME.answer
        beside NAME (or in place of it) changes the answer: "204" answers 204 No Content,
        "drop" closes the connection without an answer, "hang" accepts the request and
        never answers."""
        self.server.reports.append({"event": "download-request", "path": "/downloads/" + rel,
                                    "userAgent": self.headers.get("User-Agent", ""),
                                    "host": self.host(), "ts": time.time()})
        root = self.server.downloads
        full = safe_join(root, rel) if root else None
        if full is not None and os.path.isfile(full + ".answer"):
            with open(full + ".answer", encoding="utf-8") as f:
                answer = f.read().strip()
            if answer == "204":
                self.send_body(204, b"", "text/plain")
                return self.report_answered(rel, 204)
            if answer == "drop":
                return self.drop_connection()
            if answer == "hang":
                # Holds the connection until the client gives up (or a long while).
                self.close_connection = True
                self.connection.settimeout(600)
                try:
                    self.connection.recv(1)
                except OSError:
                    pass
                return None
        if full is None or not os.path.isfile(full):
            return self.send_text(404, "not found\n")
        with open(full, "rb") as f:
            body = f.read()
        ctype = mimetypes.guess_type(full)[0] or "application/octet-stream"
        self.send_body(200, body, ctype)
        self.report_answered(rel, 200)

    def report_answered(self, rel, status):
        self.wfile.flush()
        self.server.reports.append({"event": "download-answered", "path": "/downloads/" + rel,
                                    "status": status, "ts": time.time()})

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True, help="server certificate chain (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--port", type=int, action="append",
                        help="HTTPS port (repeatable; default 443)")
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--http-port", type=int, default=0,
                        help="also answer plain HTTP here (0: off); a page that ever "
                             "reports from it shows that plain HTTP was let through")
    parser.add_argument("--report-log", default="", help="file that receives the reports")
    parser.add_argument("--downloads", default="", help="folder served under /downloads/")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)

    reports = ReportLog(args.report_log)
    servers = []
    for port in args.port or [443]:
        tls = QuietServer((args.address, port), Handler)
        # The handshake happens in the connection's own thread, on its first read, so
        # that a client that stalls in it cannot hold up the accept loop.
        tls.socket = context.wrap_socket(tls.socket, server_side=True,
                                         do_handshake_on_connect=False)
        servers.append(tls)
    if args.http_port:
        servers.append(QuietServer((args.address, args.http_port), Handler))
    for server in servers:
        server.reports = reports
        server.downloads = os.path.abspath(args.downloads) if args.downloads else ""
        server.verbose = args.verbose
        server.state_dir = os.path.dirname(os.path.abspath(args.report_log)) \
            if args.report_log else ""
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
