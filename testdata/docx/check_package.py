#!/usr/bin/python3
"""Checks a Word package independently of the engine's own zip and XML code.

    check_package.py PACKAGE

Prints one line per problem: a relationship whose internal target is missing, a part without
a content type, an Override naming no part, a part that is not well-formed XML; then a line
"drawings N" with the number of w:drawing elements of the main document part, counted
namespace-aware, one line "rel ID TARGET" per relationship of the main part and one line
"entry NAME CRC" per entry (the CRC-32 of its content)."""
import os
import posixpath
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "parts"))
from package_check import check  # noqa: E402

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"

package = check(sys.argv[1])
z, parsed = package.zip, package.parsed
main = None
for source, _, rtype, target, _ in package.rels:
    if source == "" and rtype.endswith("/officeDocument"):
        main = target.lstrip("/")

print("drawings %d" % len(package.part(main).getElementsByTagNameNS(W, "drawing")))
main_rels = posixpath.join(posixpath.dirname(main), "_rels", posixpath.basename(main) + ".rels")
for r in package.part(main_rels).getElementsByTagNameNS(RELS, "Relationship"):
    print("rel %s %s" % (r.getAttribute("Id"), r.getAttribute("Target")))
for info in z.infolist():
    print("entry %s %08x" % (info.filename, info.CRC))
