"""The checks every package checker of the tests makes, with Python's own zip and XML readers.

As a program (package_check.py PACKAGE) it makes them on a package of any kind and prints, after
the problems, one line "entry NAME CRC" per entry (the CRC-32 of its content).

check(path, markup) opens the package, prints one line per problem (a part without a content
type, an Override naming no part, a part whose name ends in one of `markup` that is not
well-formed XML, a relationship
whose internal target is missing) and returns what the callers report from: the zip file, its
parsed parts by name, the content types (Default extensions, Override parts) and every internal
relationship as (source part, id, type, raw target, resolved part).

Part names compare ASCII case-insensitively, as the package format has them: a target or an
override names a part whatever the case of its letters, and part(name) finds a parsed part so.
Only the ".rels" parts of "_rels" folders are relationship parts."""
import posixpath
import sys
import zipfile
from xml.dom import minidom

CT = "http://schemas.openxmlformats.org/package/2006/content-types"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"


class Package:
    def part(self, name):
        """The parsed part of that name in any spelling of its ASCII letters (None if none)."""
        return self.parsed.get(self.spelled.get(name.lower(), name))


def is_relationship_part(name):
    folder, _, file_name = name.rpartition("/")
    return posixpath.basename(folder).lower() == "_rels" and file_name.lower().endswith(".rels")


def check(path, markup=(".xml", ".rels")):
    p = Package()
    p.zip = zipfile.ZipFile(path)
    names = [n for n in p.zip.namelist() if not n.endswith("/")]
    lower = {n.lower() for n in names}
    p.spelled = {n.lower(): n for n in names}
    p.parsed = {}
    for n in names:
        if n.endswith(markup):
            try:
                p.parsed[n] = minidom.parseString(p.zip.read(n))
            except Exception as e:
                print("not well-formed: %s (%s)" % (n, e))

    types = p.parsed["[Content_Types].xml"]
    p.defaults = {d.getAttribute("Extension").lower() for d in types.getElementsByTagNameNS(CT, "Default")}
    p.overrides = {o.getAttribute("PartName").lstrip("/").lower() for o in types.getElementsByTagNameNS(CT, "Override")}
    for n in names:
        if n == "[Content_Types].xml":
            continue
        ext = n.rsplit(".", 1)[-1].lower() if "." in n.rsplit("/", 1)[-1] else ""
        if n.lower() not in p.overrides and ext not in p.defaults:
            print("no content type: " + n)
    for o in sorted(p.overrides):
        if o not in lower:
            print("override of a missing part: " + o)

    p.rels = []
    for n in sorted(names):
        if not is_relationship_part(n) or n not in p.parsed:
            continue
        folder = posixpath.dirname(posixpath.dirname(n))
        source = posixpath.join(folder, posixpath.basename(n)[:-len(".rels")])
        for r in p.parsed[n].getElementsByTagNameNS(RELS, "Relationship"):
            target = r.getAttribute("Target")
            if r.getAttribute("TargetMode") == "External":
                continue
            resolved = target.lstrip("/") if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
            if resolved.lower() not in lower:
                print("missing target: %s -> %s" % (n, target))
            p.rels.append((source, r.getAttribute("Id"), r.getAttribute("Type"), target, resolved))
    return p


if __name__ == "__main__":
    for info in check(sys.argv[1]).zip.infolist():
        print("entry %s %08x" % (info.filename, info.CRC))
