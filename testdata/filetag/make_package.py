#!/usr/bin/python3
"""Writes a zip package from files: make_package.py OUT METHOD DIR NAME... (METHOD 0 stored,
8 deflated). Each NAME is read from DIR/NAME and stored under that name, in the order given."""
import os
import sys
import zipfile

out, method, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with zipfile.ZipFile(out, "w", compression=method) as z:
    for name in sys.argv[4:]:
        info = zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6))
        info.compress_type = method
        with open(os.path.join(folder, name), "rb") as f:
            z.writestr(info, f.read())
