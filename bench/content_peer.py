#!/usr/bin/env python3
"""The peer's content pipeline on one feed document: feedparser, then html2text on every entry's
summary and content, as rss2email does. Prints seconds per MiB (best of RUNS); with --once, runs
the pipeline once and prints how many entries it parsed, for timing the whole python process.

    content_peer.py FILE [RUNS]
    content_peer.py --once FILE
"""
import sys
import time

import feedparser
import html2text


def pipeline(data):
    parsed = feedparser.parse(data)
    converter = html2text.HTML2Text()
    out = []  # one list per entry: its title, then its texts
    for entry in parsed.entries:
        texts = [entry.get("title", "")]
        for key in ("summary", "content"):
            value = entry.get(key)
            if isinstance(value, list):
                value = " ".join(part.get("value", "") for part in value)
            if value:
                texts.append(converter.handle(value))
        out.append(texts)
    return out


def main():
    if sys.argv[1] == "--once":
        with open(sys.argv[2], "rb") as f:
            print(len(pipeline(f.read())))
        return
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        pipeline(data)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"{best / (len(data) / 1048576.0):.6f}")


if __name__ == "__main__":
    main()
