#!/usr/bin/env python3
"""A small HTTP server for the net tests, on 127.0.0.1 and an ephemeral port.

Prints "PORT <n>" on its first line, then serves until its standard input
closes (the test process ended) or it is killed. With --idle SECONDS TOKEN it
ignores its input and ends once no request came for that many seconds; /ping
answers TOKEN, so the test programs can share one server (see HttpTest.cpp).

Paths:
  /text            200, "hello", Content-Type: text/html
  /status/404      404 with the body "not here"
  /redirect/<n>    302 to /redirect/<n-1>; /redirect/0 answers 200 "final"
  /setcookie/<p>   sets <p>_session (no expiry), <p>_keep (expires in a day)
                   and <p>_other (path /elsewhere); body "cookies"
  /echo-cookie     the request's Cookie header as the body
  /gzip            a gzip-encoded text (Content-Encoding: gzip)
  /empty           200 with an empty body
  /stall           accepts and never answers
  /to-file         302 to file:///etc/passwd
  /loop            302 to itself
  /lying-length    declares 10^12 bytes, sends 3 and closes
  /ping            the token given with --idle
POST paths:
  /echo-post       200 with the request's Content-Type, "|", then its body
  /post-redirect   303 to /text
"""

import gzip
import http.server
import os
import sys
import threading
import time

GZIP_TEXT = b"compressed text " * 200
TOKEN = b""
last_request = time.monotonic()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        global last_request
        last_request = time.monotonic()
        p = self.path
        if p == "/ping":
            self.reply(200, TOKEN)
        elif p == "/text":
            self.reply(200, b"hello", [("Content-Type", "text/html")])
        elif p == "/status/404":
            self.reply(404, b"not here", [("Content-Type", "text/plain")])
        elif p.startswith("/redirect/"):
            n = int(p.rsplit("/", 1)[1])
            if n == 0:
                self.reply(200, b"final", [("X-Hop", "0")])
            else:
                self.reply(302, b"moved", [("Location", "/redirect/%d" % (n - 1)), ("X-Hop", str(n))])
        elif p.startswith("/setcookie/"):
            prefix = p.rsplit("/", 1)[1]
            expires = time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(time.time() + 86400))
            self.reply(200, b"cookies", [
                ("Set-Cookie", "%s_session=abc; Path=/" % prefix),
                ("Set-Cookie", "%s_keep=xyz; Expires=%s; Path=/" % (prefix, expires)),
                ("Set-Cookie", "%s_other=no; Path=/elsewhere" % prefix),
            ])
        elif p == "/echo-cookie":
            self.reply(200, (self.headers.get("Cookie") or "").encode())
        elif p == "/gzip":
            self.reply(200, gzip.compress(GZIP_TEXT), [("Content-Encoding", "gzip")])
        elif p == "/empty":
            self.reply(200, b"")
        elif p == "/stall":
            time.sleep(3600)
        elif p == "/to-file":
            self.reply(302, b"", [("Location", "file:///etc/passwd")])
        elif p == "/lying-length":
            self.send_response(200)
            self.send_header("Content-Length", str(10 ** 12))
            self.end_headers()
            self.wfile.write(b"abc")
            self.wfile.flush()
            self.close_connection = True
        elif p == "/loop":
            self.reply(302, b"", [("Location", "/loop")])
        else:
            self.reply(400, b"unknown path")

    def do_POST(self):
        global last_request
        last_request = time.monotonic()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if self.path == "/echo-post":
            self.reply(200, (self.headers.get("Content-Type") or "").encode() + b"|" + body)
        elif self.path == "/post-redirect":
            self.reply(303, b"", [("Location", "/text")])
        else:
            self.reply(400, b"unknown path")


def main():
    global TOKEN
    idle = None
    if len(sys.argv) == 4 and sys.argv[1] == "--idle":
        idle = float(sys.argv[2])
        TOKEN = sys.argv[3].encode()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    def watch_idle():
        while True:
            time.sleep(0.5)
            if time.monotonic() - last_request > idle:
                os._exit(0)

    threading.Thread(target=watch_stdin if idle is None else watch_idle, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
