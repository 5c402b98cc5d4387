#!/usr/bin/env python3
"""A small project server for local use and end-to-end tests.

Answers POST /status.php with a correctly checked status reply, serves the four server lists
from a folder and answers POST /save.php with a fixed text. Standard library only.
"""

import argparse
import hashlib
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FIELD_SEPARATOR = b"\x1c"
DEFAULT_SALT = "Tv7kQ2pX"  # the program's built-in default
LIST_NAMES = (
    "MarketingWhiteList.txt",
    "MarketingBlackList.txt",
    "RegistryWhiteList.txt",
    "RegistryBlackList.txt",
)


def status_reply(version, counter, motd, salt):
    """Fields: check value, offered version, free text, counter, free text, message of the day."""
    fields = [version, b"", counter, b"", motd]
    check = hashlib.md5(b"".join(fields) + salt).hexdigest().encode("ascii")
    reply = FIELD_SEPARATOR.join([check] + fields)
    # A separator at the very end opens no field, so an empty sixth field needs one more.
    return reply + FIELD_SEPARATOR if not motd else reply


def make_handler(options, log):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"
        server_version = "TarvikProjectServer/1"

        def do_GET(self):
            self.record(b"")
            name = self.path.lstrip("/")
            path = os.path.join(options.lists, name) if options.lists else None
            if name in LIST_NAMES and path and os.path.isfile(path):
                with open(path, "rb") as f:
                    self.answer(200, f.read())
            else:
                # An empty body keeps the program's existing list.
                self.answer(404, b"")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            self.record(body)
            if self.path == "/status.php":
                self.answer(200, options.reply)
            elif self.path == "/save.php":
                self.answer(200, options.save_answer.encode("utf-8"))
            else:
                self.answer(404, b"")

        def answer(self, code, body):
            self.send_response(code)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def record(self, body):
            text = body.decode("latin-1").encode("unicode_escape").decode("ascii")
            log("%s %s %s" % (self.command, self.path, text))

        def log_message(self, format, *args):
            pass  # every request is logged once by record()

    return Handler


def parse_options(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8080, help="0 picks a free port and prints it")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--lists", metavar="DIR", help="folder holding the four list files")
    parser.add_argument("--salt", default=DEFAULT_SALT)
    parser.add_argument("--version", default="1.2", help="the offered version")
    parser.add_argument("--counter", default="12345", help="the user counter text")
    parser.add_argument("--motd", default="", help="the message of the day")
    parser.add_argument("--save-answer", default="Thank you! Your friends will hear from us.")
    parser.add_argument("--log", metavar="FILE", help="append one line per request (else stderr)")
    options = parser.parse_args(argv)
    for name in ("version", "counter", "motd"):
        if "\x1c" in getattr(options, name):
            parser.error("--%s must not contain the field separator 0x1C" % name)
    options.reply = status_reply(
        options.version.encode("utf-8"),
        options.counter.encode("utf-8"),
        options.motd.encode("utf-8"),
        options.salt.encode("utf-8"),
    )
    return options


def main(argv):
    options = parse_options(argv)
    lock = threading.Lock()

    def log(line):
        with lock:
            if options.log:
                with open(options.log, "a", encoding="ascii") as f:
                    f.write(line + "\n")
            else:
                print(line, file=sys.stderr, flush=True)

    server = ThreadingHTTPServer((options.bind, options.port), make_handler(options, log))
    server.daemon_threads = True
    if options.port == 0:
        print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main(sys.argv[1:])
