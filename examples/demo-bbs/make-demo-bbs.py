#!/usr/bin/env python3
"""Writes the binary files of the demo BBS beside this script.

The demo BBS is a Brackwater main directory in miniature: SYSPATHS.CFG names the sub-directories
relative to the main directory, CONFIG holds the database list, DATA the message counter and the
network settings, MSGS two empty message databases for the demo feeds. Run it again after changing
what it writes; scripts/demo copies the result to a temporary directory.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def text_field(text, width):
    data = text.encode("cp1252")[:width]
    return data + b" " * (width - len(data))


def write(relative, data):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def database_cfg_record(file_name, description, title):
    # 131 bytes: file name (8), a description (32), the title a feed import replaces (32), then the
    # BBS's own numbers and flags, kept by ZEFT as they are.
    record = text_field(file_name, 8) + text_field(description, 32) + text_field(title, 32)
    record += struct.pack("<h", 0) + b"N" + struct.pack("<hhhhihhhhhhhh", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    record += b"N" + text_field("", 27)
    assert len(record) == 131, len(record)
    return record


# Ten 40-character fields; ZEFT reads the config, data, temp and database directories.
fields = ["CONFIG", "", "DATA", "", "", "", "TEMP", "MSGS", "", ""]
write("SYSPATHS.CFG", b"".join(text_field(f, 40) for f in fields))

write("CONFIG/DATABASE.CFG",
      database_cfg_record("GENERAL", "General discussion", "General")
      + database_cfg_record("ZEFTNEWS", "Project news by ZEFT", "(not imported yet)")
      + database_cfg_record("ZEFTREL", "Release notes by ZEFT", "(not imported yet)"))

# The global message counter: the next message gets number 1001.
write("DATA/DBSEQ.DAT", struct.pack("<i", 1000))
write("DATA/NET.1", b"; network 1 of the demo BBS\r\nsystemid=1234\r\nname=Brackwater Demo\r\n")

for name in ("GENERAL", "ZEFTNEWS", "ZEFTREL"):
    write("MSGS/%s.DAT" % name, b"")
    write("MSGS/%s.BIN" % name, b"")
# Read pointers of two callers; an import resets the first (below 32760) and keeps the second.
write("MSGS/ZEFTNEWS.QSC", struct.pack("<ii", 7, 40000))
