#!/usr/bin/env python3
"""Lays out a small Brackwater BBS main directory for benchmarks and demos.

    make_bbs.py DIR NAME [NAME ...]

DIR gets SYSPATHS.CFG (relative directories CONFIG, DATA, TEMP, MSGS), CONFIG/DATABASE.CFG with
one record per NAME, DATA/NET.1 with a system id and DATA/DBSEQ.DAT at 1000.
"""
import os
import struct
import sys


def field(text, width):
    data = text.encode("cp1252")[:width]
    return data + b" " * (width - len(data))


def main():
    root, names = sys.argv[1], sys.argv[2:]
    for sub in ("CONFIG", "DATA", "TEMP", "MSGS"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    paths = ["CONFIG", "", "DATA", "", "", "", "TEMP", "MSGS", "", ""]
    with open(os.path.join(root, "SYSPATHS.CFG"), "wb") as f:
        f.write(b"".join(field(p, 40) for p in paths))
    with open(os.path.join(root, "CONFIG", "DATABASE.CFG"), "wb") as f:
        for name in names:
            record = field(name, 8) + field("News import", 32) + field("(not yet imported)", 32)
            record += b"\x00" * (131 - len(record))
            f.write(record)
    with open(os.path.join(root, "DATA", "NET.1"), "wb") as f:
        f.write(b"; network 1\r\nSystemID=4711\r\n")
    with open(os.path.join(root, "DATA", "DBSEQ.DAT"), "wb") as f:
        f.write(struct.pack("<i", 1000))


if __name__ == "__main__":
    main()
