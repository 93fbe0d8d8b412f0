#!/usr/bin/env python3
"""A small HTTPS update server for the updater's tests.

Binds 127.0.0.1 on a free port, prints the port on its first line of output, and answers
GET requests from a routes file that the test rewrites between cases (read afresh on every
request). Each request is appended to a log file as one JSON line, so the test can check
what the updater sent.

Routes file: {"/path": {"status": 200, "headers": [["Name", "value"]], "body_file": "...",
"content_length": "auto" | "omit" | "<raw header value>", "stall": "before_head" | "mid_body"}};
no body_file means an empty body. "stall" makes the server go quiet: it answers nothing at all,
or sends the head and half the body, and then waits until the test ends.
"""

import argparse
import http.server
import json
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # quiet: the test reads the request log instead
        pass

    def do_GET(self):
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        with open(self.server.routes_path, encoding="utf-8") as f:
            routes = json.load(f)
        route = routes.get(self.path)
        if route is None:
            route = {"status": 404}
        body = b""
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        status = route.get("status", 200)
        stall = route.get("stall")
        if stall == "before_head":
            self.stay_quiet()

        self.send_response(status)
        for name, value in route.get("headers", []):
            self.send_header(name, value)
        length = route.get("content_length", "auto")
        if length == "auto":
            if status not in (204, 304):
                self.send_header("Content-Length", str(len(body)))
        elif length != "omit":
            self.send_header("Content-Length", length)
        # One request per connection: a body without a length ends when the connection does.
        self.send_header("Connection", "close")
        self.end_headers()
        if status not in (204, 304):
            if stall == "mid_body":
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.stay_quiet()
            self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True

    def stay_quiet(self):
        # The connection stays open and silent; the process ends with the test.
        while True:
            time.sleep(60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes_path = args.routes
    server.log_path = args.log
    server.log_lock = threading.Lock()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
