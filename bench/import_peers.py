#!/usr/bin/env python3
"""The whole import of one served feed document, ZEFT beside two peers, in one run on the same
document: `zeft /QUIET /MP=100` into a fresh BBS, `newsboat -x reload` into a fresh cache, and
feedparser with html2text (bench/content_peer.py) parsing the file. Each runs once to warm up,
then RUNS times (default 5), the programs taking turns so that the machine's noise falls on all
alike. Prints the medians, the peers' ratios to ZEFT and how ZEFT's median grows on a document
twice as large.

    import_peers.py ZEFT ZEFT_DUMP DOCUMENT DOUBLE_DOCUMENT [RUNS]

DOCUMENT and DOUBLE_DOCUMENT lie in one directory, which is served on 127.0.0.1 for the run;
each holds 100 items. Every run must store all of them (ZEFT's .DAT and zeft-dump, newsboat's
cache, feedparser's entries), else the script stops with status 1; it also ends with status 1
when ZEFT's median grows by more than 2.1 times on the double document.
"""
import contextlib
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
ITEMS = 100
DAT_RECORD = 582  # bytes of one message header in <name>.DAT
GROWTH_BOUND = 2.1
PEER_PYTHON = "/usr/bin/python3"  # the interpreter Debian's feedparser and html2text are for
TIMEOUT = 600


def fail(text):
    sys.exit(f"import_peers.py: {text}")


@contextlib.contextmanager
def served(directory):
    """Serves DIRECTORY on 127.0.0.1 without delay; yields the base URL."""
    server = subprocess.Popen(
        [sys.executable, os.path.join(BENCH, "slow_server.py"), directory, "0"],
        stdout=subprocess.PIPE, text=True)
    try:
        port = server.stdout.readline().strip()
        if not port:
            fail("the loopback server did not start")
        yield f"http://127.0.0.1:{port}"
    finally:
        server.terminate()
        server.wait()


def fresh_bbs(root, name, url):
    """A new BBS main directory at ROOT whose feed list imports URL into database NAME."""
    subprocess.run([sys.executable, os.path.join(BENCH, "make_bbs.py"), root, name], check=True)
    with open(os.path.join(root, "CONFIG", "ZEFT.DAT"), "wb") as f:
        f.write(f"feeds={url},{name}\r\n".encode())


def timed(command, **kwargs):
    """Runs COMMAND to its end; returns its wall seconds and the finished process."""
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT, **kwargs)
    return time.perf_counter() - start, done


class Zeft:
    label = "zeft /QUIET /MP=100"
    stored = "messages"

    def __init__(self, binary, dump, work):
        self.binary, self.dump, self.work = binary, dump, work
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "run"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], exist_ok=True)

    def run(self, url, document):
        bbs = tempfile.mkdtemp(prefix="zeft-", dir=self.work)
        fresh_bbs(bbs, "BENCH", url)
        seconds, done = timed([self.binary, "/QUIET", f"/MP={ITEMS}"], cwd=bbs, env=self.env)
        if done.returncode != 0:
            fail(f"zeft /QUIET ended with status {done.returncode} on {url}\n{done.stderr}")
        dat = os.path.join(bbs, "MSGS", "BENCH.DAT")
        size = os.path.getsize(dat) if os.path.exists(dat) else 0
        if size != ITEMS * DAT_RECORD:
            fail(f"zeft wrote a .DAT of {size} bytes, not {ITEMS} messages of {DAT_RECORD}")
        dumped = subprocess.run([self.dump, "--dir", bbs, "--json", "BENCH"],
                                capture_output=True, text=True, check=True)
        database = json.loads(dumped.stdout)
        if len(database["messages"]) != ITEMS or database["problems"]:
            fail(f"zeft-dump reads {len(database['messages'])} messages, problems "
                 f"{database['problems']}")
        shutil.rmtree(bbs)
        return seconds, len(database["messages"])


class Newsboat:
    label = "newsboat -x reload"
    stored = "items"

    def __init__(self, work):
        self.work = work

    def run(self, url, document):
        # A new home, configuration and cache every time: nothing is known of the feed before.
        home = tempfile.mkdtemp(prefix="newsboat-", dir=self.work)
        with open(os.path.join(home, "urls"), "w") as f:
            f.write(url + "\n")
        open(os.path.join(home, "config"), "w").close()
        cache = os.path.join(home, "cache.db")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home)
        seconds, done = timed(
            ["newsboat", "-x", "reload", "-u", "urls", "-c", "cache.db", "-C", "config"],
            cwd=home, env=env)
        if done.returncode != 0:
            fail(f"newsboat ended with status {done.returncode}\n{done.stdout}{done.stderr}")
        with contextlib.closing(sqlite3.connect(cache)) as db:
            items = db.execute("SELECT count(*) FROM rss_item").fetchone()[0]
        if items != ITEMS:
            fail(f"newsboat stored {items} items of {ITEMS}\n{done.stdout}{done.stderr}")
        shutil.rmtree(home)
        return seconds, items


class Feedparser:
    label = "feedparser+html2text *"
    stored = "entries"

    def run(self, url, document):
        seconds, done = timed(
            [PEER_PYTHON, os.path.join(BENCH, "content_peer.py"), "--once", document])
        if done.returncode != 0 or done.stdout.strip() != str(ITEMS):
            fail(f"feedparser parsed {done.stdout.strip() or 'no'} entries of {ITEMS}\n"
                 f"{done.stderr}")
        return seconds, ITEMS


def main():
    zeft_binary, dump, document, double = sys.argv[1:5]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    directory = os.path.dirname(os.path.abspath(document))
    if os.path.dirname(os.path.abspath(double)) != directory:
        fail("both documents must lie in one directory")

    with tempfile.TemporaryDirectory() as work, served(directory) as base:
        zeft = Zeft(zeft_binary, dump, work)
        # (program, document) rows in the order they take turns in every round.
        rows = [(zeft, document), (Newsboat(work), document), (Feedparser(), document),
                (zeft, double)]
        times = [[] for _ in rows]
        stored = [0 for _ in rows]
        for round_ in range(1 + runs):
            for row, (program, path) in enumerate(rows):
                seconds, stored[row] = program.run(f"{base}/{os.path.basename(path)}", path)
                if round_ > 0:  # the first round warms up
                    times[row].append(seconds)

    medians = [statistics.median(t) for t in times]
    print(f"Whole import of one feed of {ITEMS} items served on 127.0.0.1: median of {runs} runs "
          f"after 1 warm-up\nzeft: {zeft_binary}")
    print(f"{'run':<24} {'doc MiB':>8} {'median s':>9} {'min s':>7} {'max s':>7}  stored")
    for row, (program, path) in enumerate(rows):
        print(f"{program.label:<24} {os.path.getsize(path) / 1048576:>8.1f} {medians[row]:>9.3f} "
              f"{min(times[row]):>7.3f} {max(times[row]):>7.3f}  {stored[row]} {program.stored}")
    print("zeft, newsboat: wall time of the process, fetch from 127.0.0.1 and storing included\n"
          "* wall time of the python process parsing the file: no fetch, nothing stored")
    growth = medians[3] / medians[0]
    verdict = "ok" if growth <= GROWTH_BOUND else f"OVER {GROWTH_BOUND}"
    print(f"newsboat/zeft {medians[1] / medians[0]:.2f}x   feedparser/zeft "
          f"{medians[2] / medians[0]:.1f}x   zeft at double size {growth:.2f}x "
          f"(at most {GROWTH_BOUND}: {verdict})")
    return 0 if growth <= GROWTH_BOUND else 1


if __name__ == "__main__":
    sys.exit(main())
