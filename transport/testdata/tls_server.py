#!/usr/bin/env python3
"""A TLS server on loopback for the HTTPS client's tests.

The first path segments choose the answer: /case/<name>/... . Every request
is appended to the log file as one JSON line (method, path, headers in
order, body) before it is answered. The chosen port is written to the port
file once the server listens.

A case name with the prefix "gz." or "df." sends its answer gzip- or
deflate-coded (/case/gz.ok/...), a redirect's body included. /case/big/N/...
answers a chat reply of exactly N bytes. The redirect_* cases redirect to the
"ok" reply: redirect_page with the short HTML page that web servers send
along, redirect_big/N with a body of N bytes, redirect_endless with a body
that never ends, redirect_port/P to the same host on port P.
/case/hold/NAME/... answers once /case/release/NAME/... has been asked (at
most a minute later).
/case/chain/N/REST redirects N times (to chain/N-1/REST) before the "ok"
reply. /case/interim/CODES/FINAL sends the interim answers CODES (such as
100,103; a 103 with a Location to the "ok" reply) before FINAL: 200 the "ok"
reply, 302 a redirect without a Location. redirect_empty sends an empty
Location, redirect_code/C/REST a redirect with status C to method/REST,
redirect_userinfo/REST one to method/REST with a user name and password,
redirect_unreadable one to an address that cannot be parsed. switch answers
101 Switching Protocols, unasked, and then bytes of no HTTP.

With a DOCROOT, /case/static/<file> serves that file, /case/gzip/<file> and
/case/deflate/<file> the same coded, /case/drop/<file> half of it before the
connection drops, /case/moved/<file> redirects to the static form (the
moved_page form with an HTML page, moved_endless with a body that never
ends), /case/elsewhere/<file> to the static form on another host name
(mirror.localhost, which the certificate names too) and
/case/elsewhere_http/<file> to the static form over plain http.

usage: tls_server.py CERT KEY PORT_FILE LOG_FILE [DOCROOT]
"""
import gzip
import json
import os
import socket
import ssl
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CERT, KEY, PORT_FILE, LOG_FILE = sys.argv[1:5]
DOCROOT = sys.argv[5] if len(sys.argv) > 5 else None
LOCK = threading.Lock()


def chat(content):
    return 200, {"ok": True, "content": content}


ANSWERS = {
    "ok": chat('<think>plan {x}</think>\n{"summary": "s", "picks": []}'),
    "okint": (200, {"ok": 1, "content": "one"}),
    "okfalse": (500, {"ok": False, "message": "Your licence has expired."}),
    "okfalse_nomsg": (500, {"ok": False}),
    "nook404": (404, {"error": "not here"}),
    "list": (200, [1, 2]),
    "emptycontent": chat("  \n "),
    "utf8": chat("caf\u00e9 \u2713 \U0001F600"),
    "quota": (429, {"ok": False, "message": "Quota used up.\nTry tomorrow."}),
    "lines": chat("Line one.\n\tIndented\r\nlast"),
}

CODINGS = {"gz.": ("gzip", gzip.compress), "df.": ("deflate", zlib.compress)}

PAGE = (b"<html>\r\n<head><title>302 Found</title></head>\r\n<body>\r\n"
        b"<center><h1>302 Found</h1></center>\r\n<hr><center>nginx</center>\r\n"
        b"</body>\r\n</html>\r\n")

HELD = {}  # name -> threading.Event, for the hold and release cases


def held(name):
    with LOCK:
        return HELD.setdefault(name, threading.Event())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    coding = None

    def answer(self, code, body, ctype="application/json", extra=()):
        data = body if isinstance(body, bytes) else json.dumps(body).encode("utf-8")
        self.send_response(code)
        if self.coding:
            data = self.coding[1](data)
            self.send_header("Content-Encoding", self.coding[0])
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def redirect(self, code, location, body=b""):
        self.answer(code, body, "text/html", [("Location", location)])

    def endless_redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(1 << 40))
        self.end_headers()
        block = b"<p>moved</p>" * 5000
        for _ in range(20000):  # a GiB at most, should the client read on
            self.wfile.write(block)

    def handle_any(self):
        self.close_connection = True
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        }
        with LOCK, open(LOG_FILE, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

        parts = self.path.split("?")[0].split("/")
        case = parts[2] if len(parts) > 2 and parts[1] == "case" else ""
        self.coding = CODINGS.get(case[:3])
        if self.coding:
            case = case[3:]
        port = self.server.server_address[1]
        rest = "/api/v1/ai/chat"
        try:
            if DOCROOT and case in ("static", "gzip", "deflate", "drop", "moved", "moved_page",
                                    "moved_endless", "elsewhere", "elsewhere_http"):
                name = "/".join(parts[3:])
                path = os.path.join(DOCROOT, *parts[3:])
                if case == "moved":
                    self.redirect(302, "/case/static/" + name)
                elif case == "moved_page":
                    self.redirect(302, "/case/static/" + name, PAGE)
                elif case == "moved_endless":
                    self.endless_redirect("/case/static/" + name)
                elif case == "elsewhere":
                    self.redirect(302, "https://mirror.localhost:%d/case/static/%s" % (port, name))
                elif case == "elsewhere_http":
                    self.redirect(302, "http://localhost:%d/case/static/%s" % (port, name))
                elif not os.path.isfile(path):
                    self.answer(404, b"not found", "text/plain")
                else:
                    data = open(path, "rb").read()
                    if case in ("gzip", "deflate"):
                        self.coding = CODINGS["gz." if case == "gzip" else "df."]
                    if case in ("static", "gzip", "deflate"):
                        self.answer(200, data, "application/octet-stream")
                    else:
                        self.send_response(200)
                        self.send_header("Content-Length", str(len(data)))
                        self.end_headers()
                        self.wfile.write(data[: len(data) // 2])
                        self.wfile.flush()
                        self.connection.shutdown(socket.SHUT_RDWR)
            elif case in ANSWERS:
                self.answer(*ANSWERS[case])
            elif case == "html502":
                self.answer(502, b"<html><body>Bad gateway</body></html>", "text/html")
            elif case == "deep":
                n = 200000
                self.answer(200, ('{"ok": true, "extra": ' + "[" * n + "]" * n +
                                  ', "content": "x"}').encode())
            elif case == "empty":
                self.answer(200, b"")
            elif case == "method":
                self.answer(200, {"ok": True, "content": self.command + " " + str(len(body))})
            elif case == "stall":
                time.sleep(float(self.headers.get("X-Stall") or 3))
                self.answer(*ANSWERS["ok"])
            elif case == "drip":
                data = b'{"ok": true, "content": "dripped"}'
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.flush()
                for i in range(0, len(data), 4):
                    time.sleep(0.3)
                    self.wfile.write(data[i:i + 4])
                    self.wfile.flush()
            elif case == "drop":
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.write(b'{"ok": true, "con')
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
            elif case == "redirect_http":
                self.redirect(302, "http://localhost:%d/case/ok%s" % (port, rest))
            elif case == "redirect_host":
                self.redirect(307, "https://mirror.localhost:%d/case/ok%s" % (port, rest))
            elif case == "redirect_same":
                self.redirect(307, "/case/ok" + rest)
            elif case == "redirect_post":
                self.redirect(302, "/case/method" + rest)
            elif case == "redirect_loop":
                self.redirect(302, self.path)
            elif case == "redirect_page":
                self.redirect(302, "/case/ok" + rest, PAGE)
            elif case == "redirect_big":
                self.redirect(302, "/case/ok" + rest, b"x" * int(parts[3]))
            elif case == "redirect_endless":
                self.endless_redirect("/case/ok" + rest)
            elif case == "redirect_port":
                self.redirect(307, "https://localhost:%s/case/ok%s" % (parts[3], rest))
            elif case == "chain":
                n, tail = int(parts[3]), "/".join(parts[4:])
                if n > 0:
                    self.redirect(302, "/case/chain/%d/%s" % (n - 1, tail))
                else:
                    self.answer(*ANSWERS["ok"])
            elif case == "interim":
                for code in parts[3].split(","):
                    self.send_response_only(int(code))
                    if code == "103":
                        self.send_header("Link", "</style.css>; rel=preload; as=style")
                        self.send_header("Location", "/case/ok" + rest)
                    self.end_headers()
                if parts[4] == "200":
                    self.answer(*ANSWERS["ok"])
                else:
                    self.answer(302, b"moved, not saying where", "text/plain")
            elif case == "redirect_empty":
                self.redirect(302, "")
            elif case == "redirect_code":
                self.redirect(int(parts[3]), "/case/method/" + "/".join(parts[4:]))
            elif case == "redirect_userinfo":
                self.redirect(302, "https://bob:s3cret@localhost:%d/case/method/%s"
                              % (port, "/".join(parts[3:])))
            elif case == "redirect_unreadable":
                self.redirect(302, "https://[localhost/case/ok" + rest)
            elif case == "switch":
                self.send_response_only(101)
                self.send_header("Upgrade", "vantrel")
                self.send_header("Connection", "Upgrade")
                self.end_headers()
                self.wfile.write(b"bytes of another protocol")
                self.wfile.flush()
            elif case == "hold":
                held(parts[3]).wait(60)
                self.answer(*ANSWERS["ok"])
            elif case == "release":
                held(parts[3]).set()
                self.answer(*ANSWERS["ok"])
            elif case == "big":
                n = int(parts[3])
                head, tail = b'{"ok": true, "content": "', b'"}'
                self.answer(200, head + b"x" * (n - len(head) - len(tail)) + tail)
            elif case == "bytes":
                n = int(self.path.split("?n=")[1])
                self.answer(200, bytes((i * 7) % 256 for i in range(n)), "application/octet-stream")
            else:
                self.answer(404, {"ok": False, "message": "no case " + case})
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    do_GET = handle_any
    do_POST = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(CERT, KEY)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    with open(PORT_FILE + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(PORT_FILE + ".tmp", PORT_FILE)
    server.serve_forever()


if __name__ == "__main__":
    main()
