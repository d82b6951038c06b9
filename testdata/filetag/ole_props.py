#!/usr/bin/python3
"""Prints the user-defined properties of a compound file's DocumentSummaryInformation stream,
read with olefile: one line "name=type:value" per property (blobs and texts as they are, blobs
in hexadecimal), then "size=<file size>"."""
import os
import struct
import sys

import olefile

USER_DEFINED = bytes.fromhex("05d5cdd59c2e1b10939708002b2cf9ae")

ole = olefile.OleFileIO(sys.argv[1])
data = ole.openstream("\x05DocumentSummaryInformation").read() if ole.exists("\x05DocumentSummaryInformation") else b""
if data:
    (count,) = struct.unpack_from("<I", data, 24)
    for i in range(count):
        if data[28 + 20 * i:44 + 20 * i] != USER_DEFINED:
            continue
        (s,) = struct.unpack_from("<I", data, 44 + 20 * i)
        size, n = struct.unpack_from("<II", data, s)
        table = dict(struct.unpack_from("<II", data, s + 8 + 8 * k) for k in range(n))
        cp = struct.unpack_from("<H", data, s + table[1] + 4)[0] if 1 in table else 0
        names = {}
        if 0 in table:
            at = s + table[0]
            (m,) = struct.unpack_from("<I", data, at)
            at += 4
            for _ in range(m):
                pid, length = struct.unpack_from("<II", data, at)
                at += 8
                if cp == 1200:
                    names[pid] = data[at:at + 2 * length].decode("utf-16-le").rstrip("\0")
                    at += (2 * length + 3) // 4 * 4
                else:
                    names[pid] = data[at:at + length].split(b"\0")[0].decode("latin-1")
                    at += length
        for pid, off in sorted(table.items()):
            if pid in (0, 1) or pid not in names:
                continue
            at = s + off
            (vt,) = struct.unpack_from("<I", data, at)
            (m,) = struct.unpack_from("<I", data, at + 4)
            if vt == 0x41:
                value = "blob:" + data[at + 8:at + 8 + m].hex()
            elif vt == 0x1E:
                value = "str:" + data[at + 8:at + 8 + m].split(b"\0")[0].decode("latin-1") + ":%d" % m
            else:
                value = "type%d" % vt
            print("%s=%s" % (names[pid], value))
print("size=%d" % os.path.getsize(sys.argv[1]))
