#!/usr/bin/env python3
"""The promotion server of the main-menu fetch tests, on 127.0.0.1.

Usage: promo_server.py PORTFILE IMAGE. Writes its port to PORTFILE and
serves until killed (or after two minutes). "{PORT}" in the documents
becomes the port.

  /ad.json          a promotion with one item: image /ad.png, a link, a video
  /ad-novideo.json  the same without "video"
  /ad-zero.json     a promotion without items
  /ad-badimage.json a promotion whose image is /garbage
  /ad.png           the IMAGE file
  /games.json       three games with the schemes alphagame, betagame, gammagame
  /garbage          text that is not JSON
  /stall            accepts and never answers
  /huge             declares 100 MB and sends zeros until the client leaves
"""

import http.server
import os
import socketserver
import sys
import threading
import time

DOCS = {
    "/ad.json": '{"timestamp": "2026-01-01", "media": {"itemCount": 1, "item0": {"image": "http://127.0.0.1:{PORT}/ad.png",'
                ' "link": "https://games.example/next", "video": "promo.ogg"}}}',
    "/ad-novideo.json": '{"timestamp": "T2", "media": {"itemCount": 2, "item0": {"image": "http://127.0.0.1:{PORT}/ad.png",'
                        ' "link": "https://games.example/next"}}}',
    "/ad-zero.json": '{"timestamp": "T0", "media": {"itemCount": 0}}',
    "/ad-badimage.json": '{"timestamp": "T3", "media": {"itemCount": 1, "item0": {"image": "http://127.0.0.1:{PORT}/garbage",'
                         ' "link": "https://games.example/next"}}}',
    "/games.json": '{"ttl": 3600, "gameCount": 3, "game_0": {"name": "alpha", "scheme": "alphagame"},'
                   ' "game_1": {"name": "beta", "scheme": "betagame"}, "game_2": {"name": "gamma", "scheme": "gammagame"}}',
    "/garbage": "this is not { json",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, body, kind="application/json"):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        port = self.server.server_address[1]
        if self.path in DOCS:
            self.reply(DOCS[self.path].replace("{PORT}", str(port)).encode())
        elif self.path == "/ad.png":
            with open(sys.argv[2], "rb") as f:
                self.reply(f.read(), "image/png")
        elif self.path == "/stall":
            time.sleep(120)
        elif self.path == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", str(100 << 20))
            self.end_headers()
            chunk = b"0" * 65536
            try:
                for _ in range(1600):
                    self.wfile.write(chunk)
            except OSError:
                pass
        else:
            self.send_error(404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    tmp = sys.argv[1] + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.rename(tmp, sys.argv[1])
    threading.Timer(120, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
