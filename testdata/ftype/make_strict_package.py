#!/usr/bin/python3
"""Writes a copy of an Open XML package (transitional form) rewritten to the Strict form's
namespaces and relationship types, the way Office names them when it saves "Strict Open XML".

usage: make_strict_package.py IN OUT

Only names change: every XML and relationship part has its schemas.openxmlformats.org
namespaces of the office document, DrawingML, PresentationML, WordprocessingML and
SpreadsheetML replaced by their purl.oclc.org/ooxml counterparts (relationship types too);
the package's own namespaces (content types, package relationships, core properties) are the
same in both forms and stay. The presentation root is marked conformance="strict". Other
entries are copied as they are, in the same order.
"""
import re
import sys
import zipfile

RENAMED = {  # transitional names whose Strict counterparts differ by more than the prefix
    "officeDocument/2006/extended-properties": "officeDocument/extendedProperties",
    "officeDocument/2006/custom-properties": "officeDocument/customProperties",
    "officeDocument/2006/relationships/extended-properties": "officeDocument/relationships/extendedProperties",
    "officeDocument/2006/relationships/custom-properties": "officeDocument/relationships/customProperties",
}
PATTERN = re.compile(r"http://schemas\.openxmlformats\.org/"
                     r"((?:officeDocument|drawingml|presentationml|wordprocessingml|spreadsheetml)/2006/[\w./-]*)")


def strict_name(match):
    name = match.group(1)
    for old, new in RENAMED.items():
        if name == old or name.startswith(old + "/"):
            return "http://purl.oclc.org/ooxml/" + new + name[len(old):]
    area, _, rest = name.partition("/2006/")
    return "http://purl.oclc.org/ooxml/%s/%s" % (area, rest)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info)
            if info.filename.lower().endswith((".xml", ".rels")):
                text = PATTERN.sub(strict_name, data.decode("utf-8"))
                if info.filename == "ppt/presentation.xml":
                    text = re.sub(r"<p:presentation\b", '<p:presentation conformance="strict"', text, count=1)
                data = text.encode("utf-8")
            zout.writestr(info, data)


if __name__ == "__main__":
    main()
