#!/usr/bin/env python3
"""The peer's content pipeline on one feed document: feedparser, then html2text on every entry's
summary and content, as rss2email does. Prints seconds per MiB (best of RUNS).

    content_peer.py FILE [RUNS]
"""
import sys
import time

import feedparser
import html2text


def pipeline(data):
    parsed = feedparser.parse(data)
    converter = html2text.HTML2Text()
    out = []
    for entry in parsed.entries:
        out.append(entry.get("title", ""))
        for key in ("summary", "content"):
            value = entry.get(key)
            if isinstance(value, list):
                value = " ".join(part.get("value", "") for part in value)
            if value:
                out.append(converter.handle(value))
    return out


def main():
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
