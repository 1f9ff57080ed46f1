#!/usr/bin/env python3
"""Serves a directory on 127.0.0.1 with a fixed delay before every answer, many requests at
once. Prints the port on its first line, then serves until killed.

    slow_server.py DIR DELAY_MS
"""
import functools
import http.server
import sys
import time


class SlowHandler(http.server.SimpleHTTPRequestHandler):
    delay = 0.2

    def do_GET(self):
        time.sleep(self.delay)
        super().do_GET()

    def log_message(self, *args):
        pass


def main():
    SlowHandler.delay = int(sys.argv[2]) / 1000.0
    handler = functools.partial(SlowHandler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
