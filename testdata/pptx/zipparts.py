#!/usr/bin/python3
"""Packs files into a zip package: zipparts.py OUT.zip DIR NAME...

Each NAME is a path relative to DIR and becomes a deflated entry of that name, in the order
given."""
import os
import sys
import zipfile

out, folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        archive.write(os.path.join(folder, name), name)
