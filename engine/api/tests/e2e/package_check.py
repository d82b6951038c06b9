#!/usr/bin/python3
"""Looks into a presentation package for the engine's end-to-end tests.

package_check.py structure FILE   every internal relationship target exists and every part
                                  has a content type; exit 1 with one line per fault
package_check.py sizes FILE       one line per entry: name, tab, uncompressed size
package_check.py digest FILE NAME the SHA-256 of one entry's bytes
"""
import hashlib
import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

CT = "{http://schemas.openxmlformats.org/package/2006/content-types}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def structure(path):
    faults = []
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        present = {n.lower() for n in names}
        types = ET.fromstring(z.read("[Content_Types].xml"))
        defaults = {d.get("Extension").lower() for d in types.iter(CT + "Default")}
        overrides = {o.get("PartName").lstrip("/").lower() for o in types.iter(CT + "Override")}
        for name in names:
            if name == "[Content_Types].xml":
                continue
            ext = name.rsplit(".", 1)[-1].lower() if "." in posixpath.basename(name) else ""
            if name.lower() not in overrides and ext not in defaults:
                faults.append("no content type: " + name)
        for name in names:
            if not name.endswith(".rels"):
                continue
            folder = posixpath.dirname(posixpath.dirname(name))
            for rel in ET.fromstring(z.read(name)).iter(REL + "Relationship"):
                if rel.get("TargetMode") == "External":
                    continue
                target = rel.get("Target")
                if target == "NULL":
                    continue
                resolved = target.lstrip("/") if target.startswith("/") else posixpath.normpath(
                    posixpath.join(folder, target))
                if resolved.split("#")[0].lower() not in present:
                    faults.append("missing target %s of %s in %s" % (target, rel.get("Id"), name))
    for f in faults:
        print(f)
    return 1 if faults else 0


def sizes(path):
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            print("%s\t%d" % (info.filename, info.file_size))
    return 0


def digest(path, name):
    with zipfile.ZipFile(path) as z:
        print(hashlib.sha256(z.read(name)).hexdigest())
    return 0


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "structure":
        sys.exit(structure(sys.argv[2]))
    if command == "sizes":
        sys.exit(sizes(sys.argv[2]))
    if command == "digest":
        sys.exit(digest(sys.argv[2], sys.argv[3]))
    sys.exit("unknown command " + command)
