#!/usr/bin/python3
"""Checks a Word package independently of the engine's own zip and XML code.

    check_package.py PACKAGE

Prints one line per problem: a relationship whose internal target is missing, a part without
a content type, an Override naming no part, a part that is not well-formed XML; then a line
"drawings N" with the number of w:drawing elements of the main document part, counted
namespace-aware, one line "rel ID TARGET" per relationship of the main part and one line
"entry NAME CRC" per entry (the CRC-32 of its content)."""
import posixpath
import sys
import zipfile
from xml.dom import minidom

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"

z = zipfile.ZipFile(sys.argv[1])
names = [n for n in z.namelist() if not n.endswith("/")]
lower = {n.lower() for n in names}
parsed = {}
for n in names:
    if n.endswith(".xml") or n.endswith(".rels"):
        try:
            parsed[n] = minidom.parseString(z.read(n))
        except Exception as e:
            print("not well-formed: %s (%s)" % (n, e))

types = parsed["[Content_Types].xml"]
defaults = {d.getAttribute("Extension").lower() for d in types.getElementsByTagNameNS(CT, "Default")}
overrides = {o.getAttribute("PartName").lstrip("/").lower() for o in types.getElementsByTagNameNS(CT, "Override")}
for n in names:
    if n == "[Content_Types].xml":
        continue
    ext = n.rsplit(".", 1)[-1].lower() if "." in n.rsplit("/", 1)[-1] else ""
    if n.lower() not in overrides and ext not in defaults:
        print("no content type: " + n)
for o in overrides:
    if o not in lower:
        print("override of a missing part: " + o)

main = None
for n in names:
    if not n.endswith(".rels"):
        continue
    folder = posixpath.dirname(posixpath.dirname(n))
    for r in parsed[n].getElementsByTagNameNS(RELS, "Relationship"):
        target = r.getAttribute("Target")
        if n == "_rels/.rels" and r.getAttribute("Type").endswith("/officeDocument"):
            main = target.lstrip("/")
        if r.getAttribute("TargetMode") == "External":
            continue
        path = target.lstrip("/") if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
        if path.lower() not in lower:
            print("missing target: %s -> %s" % (n, target))

print("drawings %d" % len(parsed[main].getElementsByTagNameNS(W, "drawing")))
main_rels = posixpath.join(posixpath.dirname(main), "_rels", posixpath.basename(main) + ".rels")
for r in parsed[main_rels].getElementsByTagNameNS(RELS, "Relationship"):
    print("rel %s %s" % (r.getAttribute("Id"), r.getAttribute("Target")))
for info in z.infolist():
    print("entry %s %08x" % (info.filename, info.CRC))
