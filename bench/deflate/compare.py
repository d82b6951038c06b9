#!/usr/bin/python3
"""Raw deflate of every entry of the corpus packages: zlib level 9 (what the package writer
uses) against libdeflate at levels 6, 9 and 12, size and time. Answers whether libdeflate
would be faster for the same size. libdeflate is reached through ctypes (libdeflate0), so
nothing is built for this measurement.

    bench/deflate/compare.py [CORPUS]     (default: $SVTR_CORPUS or ../shared/corpus)
"""
import ctypes
import ctypes.util
import os
import sys
import time
import zipfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPUS = sys.argv[1] if len(sys.argv) > 1 else os.environ.get(
    "SVTR_CORPUS", os.path.join(ROOT, "..", "shared", "corpus"))

name = ctypes.util.find_library("deflate") or "libdeflate.so.0"
lib = ctypes.CDLL(name)
lib.libdeflate_alloc_compressor.restype = ctypes.c_void_p
lib.libdeflate_alloc_compressor.argtypes = [ctypes.c_int]
lib.libdeflate_deflate_compress.restype = ctypes.c_size_t
lib.libdeflate_deflate_compress.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p,
                                            ctypes.c_size_t]
lib.libdeflate_deflate_compress_bound.restype = ctypes.c_size_t
lib.libdeflate_deflate_compress_bound.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
lib.libdeflate_free_compressor.argtypes = [ctypes.c_void_p]


def zlib9(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    return len(c.compress(data) + c.flush())


def libdeflate(level):
    compressor = lib.libdeflate_alloc_compressor(level)

    def run(data):
        bound = lib.libdeflate_deflate_compress_bound(compressor, len(data))
        out = ctypes.create_string_buffer(bound)
        return lib.libdeflate_deflate_compress(compressor, data, len(data), out, bound)
    return run


def entries():
    for folder, _, files in os.walk(CORPUS):
        for f in sorted(files):
            if not f.lower().endswith((".pptx", ".docx", ".xlsx")):
                continue
            try:
                with zipfile.ZipFile(os.path.join(folder, f)) as z:
                    for info in z.infolist():
                        if info.file_size and info.file_size <= (64 << 20):
                            yield info.filename, z.read(info)
            except (zipfile.BadZipFile, OSError, RuntimeError, NotImplementedError):
                continue


def main():
    coders = [("zlib 9", zlib9)] + [("libdeflate %d" % n, libdeflate(n)) for n in (6, 9, 12)]
    kinds = {}
    for entry, data in entries():
        ext = entry.rsplit(".", 1)[-1].lower() if "." in entry else ""
        kind = "xml" if ext in ("xml", "rels", "vml") else ("jpeg" if ext in ("jpg", "jpeg") else
                                                           "png" if ext == "png" else "other")
        row = kinds.setdefault(kind, {"n": 0, "in": 0, **{c: [0, 0.0] for c, _ in coders}})
        row["n"] += 1
        row["in"] += len(data)
        for label, coder in coders:
            start = time.perf_counter()
            size = min(coder(data), len(data))  # an entry that grows is stored
            row[label][1] += time.perf_counter() - start
            row[label][0] += size
    print("| entries | count | MB in | " + " | ".join("%s MB | %s s" % (c, c) for c, _ in coders) + " |")
    print("|---|---|---|" + "---|---|" * len(coders))
    total = {"n": 0, "in": 0, **{c: [0, 0.0] for c, _ in coders}}
    for kind in sorted(kinds) + ["all"]:
        row = kinds.get(kind, total)
        if kind != "all":
            total["n"] += row["n"]
            total["in"] += row["in"]
            for c, _ in coders:
                total[c][0] += row[c][0]
                total[c][1] += row[c][1]
        cells = ["%.3f | %.2f" % (row[c][0] / 1e6, row[c][1]) for c, _ in coders]
        print("| %s | %d | %.3f | %s |" % (kind, row["n"], row["in"] / 1e6, " | ".join(cells)))


if __name__ == "__main__":
    main()
