#!/usr/bin/python3
# Writes damaged_dirent.ppt: ../ppt/text.ppt with the root entry's child pointer set far past
# the directory. libgsf then reports failed assertions ("ole_dirent_new: assertion ...") while
# it opens the file, and the run fails.
# Usage: testdata/storage/make_damaged.py
import os

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "ppt", "text.ppt"), "rb") as f:
    data = bytearray(f.read())
sector = 1 << int.from_bytes(data[30:32], "little")
directory = sector * (int.from_bytes(data[48:52], "little") + 1)
child = directory + 76  # the root entry's child directory id
data[child:child + 4] = (0x7FFFFF00).to_bytes(4, "little")
with open(os.path.join(here, "damaged_dirent.ppt"), "wb") as f:
    f.write(data)
