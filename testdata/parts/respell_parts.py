#!/usr/bin/python3
"""Writes a copy of a package whose entries are named exactly as its references spell them:
respell_parts.py IN OUT

Package part names compare ASCII case-insensitively, but LibreOffice looks parts up byte for
byte and shows nothing of a part whose reference spells it otherwise. The tests render such a
package (and its output) through this copy. Starting from the package relationships, every
relationship part is looked for under the name its source's spelling gives, and every
internal target under the name the relationship gives; an entry found only under another
spelling of its ASCII letters is renamed to the reference's spelling. Content-type
overrides spell names too. Entries keep their order and bytes; no reference changes."""
import posixpath
import sys
import zipfile
from xml.dom import minidom

CT = "http://schemas.openxmlformats.org/package/2006/content-types"
RELS = "http://schemas.openxmlformats.org/package/2006/relationships"


def rels_name(part):
    return posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(source) as zin:
        stored = {info.filename.lower(): info.filename for info in zin.infolist()}
        spelling = {}  # stored name -> the spelling the references use

        def refer(name):
            found = stored.get(name.lower())
            if found is None or found in spelling:
                return None
            spelling[found] = name
            return found

        types = minidom.parseString(zin.read(stored["[content_types].xml"]))
        for override in types.getElementsByTagNameNS(CT, "Override"):
            refer(override.getAttribute("PartName").lstrip("/"))
        queue = [""]
        seen = set()
        while queue:
            part = queue.pop()
            if part in seen:
                continue
            seen.add(part)
            name = "_rels/.rels" if part == "" else rels_name(part)
            refer(name)
            found = stored.get(name.lower())
            if found is None:
                continue
            try:
                rels = minidom.parseString(zin.read(found))
            except Exception:
                continue
            folder = posixpath.dirname(part)
            for rel in rels.getElementsByTagNameNS(RELS, "Relationship"):
                if rel.getAttribute("TargetMode") == "External":
                    continue
                raw = rel.getAttribute("Target").split("#")[0]
                if not raw:
                    continue
                path = raw.lstrip("/") if raw.startswith("/") else posixpath.normpath(posixpath.join(folder, raw))
                refer(path)
                queue.append(path)
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
            for info in zin.infolist():
                data = zin.read(info)
                info.filename = spelling.get(info.filename, info.filename)
                zout.writestr(info, data)


if __name__ == "__main__":
    main()
