#!/usr/bin/python3
"""Looks into PowerPoint 97-2003 files for the engine's end-to-end tests.

ppt_check.py structure INPUT OUTPUT [--flattened]
    OUTPUT opens as a compound file; its PowerPoint Document stream is one full save (its
    records lie back to back and end with the one UserEditAtom, which the Current User
    stream names and which has no previous edit); it holds the persist ids of INPUT, each at
    a record of the type INPUT has there. With --flattened, ids of INPUT's embedded-object
    storages may be missing. Prints "ok", or one line per fault and exits 1.
ppt_check.py samepixels A B
    The two picture files decode to the same pixels (RGBA). Exit 0 or 1.
"""
import struct
import sys

import olefile


def header(doc, at):
    if at + 8 > len(doc):
        raise ValueError("record header at %d beyond the stream" % at)
    ver_inst, rec_type, length = struct.unpack_from("<HHI", doc, at)
    return rec_type, length


def streams(path):
    ole = olefile.OleFileIO(path)
    try:
        return ole.openstream("Current User").read(), ole.openstream("PowerPoint Document").read()
    finally:
        ole.close()


def persist_directory(doc, edit):
    """{persist id: offset} of the newest edit first, and the number of edits."""
    ids, seen = {}, set()
    while edit:
        if edit in seen:
            raise ValueError("loop in the user edit chain")
        seen.add(edit)
        rec_type, _ = header(doc, edit)
        if rec_type != 0x0FF5:
            raise ValueError("no UserEditAtom at %d" % edit)
        last, directory = struct.unpack_from("<II", doc, edit + 16)
        rec_type, length = header(doc, directory)
        if rec_type != 0x1772:
            raise ValueError("no PersistDirectoryAtom at %d" % directory)
        pos, end = directory + 8, directory + 8 + length
        while pos < end:
            (entry,) = struct.unpack_from("<I", doc, pos)
            pos += 4
            first, count = entry & 0xFFFFF, entry >> 20
            for i in range(count):
                (offset,) = struct.unpack_from("<I", doc, pos)
                pos += 4
                ids.setdefault(first + i, offset)
        edit = last
    return ids, len(seen)


def structure(inp, out, flattened=False):
    faults = []
    cu_in, doc_in = streams(inp)
    cu_out, doc_out = streams(out)
    ids_in, _ = persist_directory(doc_in, struct.unpack_from("<I", cu_in, 16)[0])
    current = struct.unpack_from("<I", cu_out, 16)[0]
    ids_out, edits = persist_directory(doc_out, current)
    if edits != 1:
        faults.append("%d user edits" % edits)
    tops, at = [], 0
    while at < len(doc_out):
        rec_type, length = header(doc_out, at)
        tops.append((at, rec_type))
        at += 8 + length
    if at != len(doc_out):
        faults.append("the last record runs past the stream")
    if [t for t in tops if t[1] == 0x0FF5] != [(current, 0x0FF5)] or tops[-1] != (current, 0x0FF5):
        faults.append("the stream does not end with its one UserEditAtom")
    missing = set(ids_in) - set(ids_out)
    if flattened:
        missing = {pid for pid in missing if header(doc_in, ids_in[pid])[0] != 0x1011}
    if missing or set(ids_out) - set(ids_in):
        faults.append("persist ids differ: %s" % sorted(missing | (set(ids_out) - set(ids_in))))
    for pid in sorted(set(ids_in) & set(ids_out)):
        a, b = header(doc_in, ids_in[pid])[0], header(doc_out, ids_out[pid])[0]
        if a != b:
            faults.append("persist id %d: record type %04x, was %04x" % (pid, b, a))
    for f in faults:
        print(f)
    if not faults:
        print("ok")
    return 1 if faults else 0


def samepixels(a, b):
    import numpy as np
    from PIL import Image
    x = np.asarray(Image.open(a).convert("RGBA"))
    y = np.asarray(Image.open(b).convert("RGBA"))
    return 0 if x.shape == y.shape and (x == y).all() else 1


if __name__ == "__main__":
    if len(sys.argv) in (4, 5) and sys.argv[1] == "structure":
        sys.exit(structure(sys.argv[2], sys.argv[3], sys.argv[4:] == ["--flattened"]))
    if len(sys.argv) == 4 and sys.argv[1] == "samepixels":
        sys.exit(samepixels(sys.argv[2], sys.argv[3]))
    sys.exit(__doc__)
