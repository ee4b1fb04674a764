#!/usr/bin/python3
"""HTTP server on 127.0.0.1 for the HTTP client tests.

  http_peer.py ROOT PORTFILE LOGFILE

Serves the files of ROOT (Python's http.server, HTTP/1.0 replies with a
Content-Length) and writes its port to PORTFILE. Each request is logged to
LOGFILE as one line: the request line, then "|Host: ...|User-Agent: ...".
Paths under /_/ misbehave on purpose:
  /_/drop/N/L        Content-Length L, N body bytes, then the connection ends
  /_/nolength/N      N bytes without Content-Length, ended by the close
  /_/chunked         a chunked reply
  /_/bighead         a header of more than 2047 bytes
  /_/badlength       Content-Length "12x"
  /_/twolengths      two different Content-Length lines
  /_/zerolength      Content-Length 0
  /_/slow/L          Content-Length L, sent in 16 KiB pieces 20 ms apart
  /_/echo            (POST) the request body back, with Content-Length
  /_/status/C        reply code C with a short body
"""
import http.server
import os
import socketserver
import sys
import threading
import time

ROOT, PORT_FILE, LOG_FILE = sys.argv[1], sys.argv[2], sys.argv[3]
log_lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def log_message(self, format, *args):
        pass

    def note(self):
        line = "%s|Host: %s|User-Agent: %s|Proxy-Authorization: %s\n" % (
            self.requestline, self.headers.get("Host", ""), self.headers.get("User-Agent", ""),
            self.headers.get("Proxy-Authorization", ""))
        with log_lock, open(LOG_FILE, "a") as log:
            log.write(line)

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def do_GET(self):
        self.note()
        parts = self.path.split("/")
        if len(parts) < 3 or parts[1] != "_":
            return super().do_GET()
        kind = parts[2]
        if kind == "drop":
            n, total = int(parts[3]), int(parts[4])
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % total + b"d" * n)
        elif kind == "nolength":
            n = int(parts[3])
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + b"n" * n)
        elif kind == "chunked":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
        elif kind == "bighead":
            self.raw(b"HTTP/1.0 200 OK\r\nX-Filler: " + b"f" * 3000 + b"\r\nContent-Length: 2\r\n\r\nok")
        elif kind == "badlength":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\nhello")
        elif kind == "twolengths":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!")
        elif kind == "zerolength":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")
        elif kind == "slow":
            total = int(parts[3])
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % total)
            sent = 0
            while sent < total:
                piece = min(16384, total - sent)
                self.raw(b"s" * piece)
                sent += piece
                time.sleep(0.02)
        elif kind == "status":
            code = int(parts[3])
            self.raw(b"HTTP/1.0 %d Test\r\nContent-Length: 4\r\n\r\nnope" % code)
        else:
            self.send_error(404)

    def do_POST(self):
        self.note()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        reply = b"echo:" + body
        self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % len(reply) + reply)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def watch_parent(pid):
    while True:
        time.sleep(0.5)
        try:
            os.kill(pid, 0)
        except OSError:
            os._exit(0)


server = Server(("127.0.0.1", 0), Handler)
threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
tmp = PORT_FILE + ".tmp"
with open(tmp, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(tmp, PORT_FILE)
server.serve_forever()
