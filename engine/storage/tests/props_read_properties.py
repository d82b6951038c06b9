# Prints what an independent reader finds in a compound file: the summary's title and author
# (olefile's metadata), and every property of the DocumentSummaryInformation user-defined
# section as "user:<name>=<type>:<value>" (blobs in hexadecimal), one per line, sorted.
import struct
import sys

import olefile

USER_DEFINED = bytes.fromhex("05d5cdd59c2e1b10939708002b2cf9ae")


def user_properties(data):
    (count,) = struct.unpack_from("<I", data, 24)
    for i in range(count):
        fmtid = data[28 + 20 * i:44 + 20 * i]
        (offset,) = struct.unpack_from("<I", data, 44 + 20 * i)
        if fmtid == USER_DEFINED:
            return section(data, offset)
    return {}


def section(data, s):
    size, count = struct.unpack_from("<II", data, s)
    table = dict(struct.unpack_from("<II", data, s + 8 + 8 * k) for k in range(count))
    code_page = struct.unpack_from("<H", data, s + table[1] + 4)[0] if 1 in table else 0
    names = {}
    if 0 in table:
        at = s + table[0]
        (n,) = struct.unpack_from("<I", data, at)
        at += 4
        for _ in range(n):
            pid, length = struct.unpack_from("<II", data, at)
            at += 8
            if code_page == 1200:
                names[pid] = data[at:at + 2 * length].decode("utf-16-le").rstrip("\0")
                at += (2 * length + 3) // 4 * 4
            else:
                names[pid] = data[at:at + length].split(b"\0")[0].decode("latin-1")
                at += length
    result = {}
    for pid, off in table.items():
        if pid in (0, 1) or pid not in names:
            continue
        at = s + off
        (vt,) = struct.unpack_from("<I", data, at)
        if vt == 0x02:
            value = "i2:%d" % struct.unpack_from("<h", data, at + 4)
        elif vt in (0x03, 0x13):
            value = "i4:%d" % struct.unpack_from("<I", data, at + 4)
        elif vt == 0x1E:
            (n,) = struct.unpack_from("<I", data, at + 4)
            value = "str:" + data[at + 8:at + 8 + n].split(b"\0")[0].decode("latin-1")
        elif vt == 0x41:
            (n,) = struct.unpack_from("<I", data, at + 4)
            value = "blob:" + data[at + 8:at + 8 + n].hex()
        else:
            value = "type%d" % vt
        result[names[pid]] = value
    return result


ole = olefile.OleFileIO(sys.argv[1])
meta = ole.get_metadata()
lines = []
if meta.title is not None:
    lines.append("title=" + meta.title.decode("latin-1"))
if meta.author is not None:
    lines.append("author=" + meta.author.decode("latin-1"))
if ole.exists("\x05DocumentSummaryInformation"):
    lines.append("dsi=yes")
    for name, value in user_properties(ole.openstream("\x05DocumentSummaryInformation").read()).items():
        lines.append("user:%s=%s" % (name, value))
print("\n".join(sorted(lines)))
