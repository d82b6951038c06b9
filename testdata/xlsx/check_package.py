#!/usr/bin/python3
"""Checks a spreadsheet package independently of the engine's own zip and XML code.

    check_package.py PACKAGE

Prints one line per problem: a relationship whose internal target is missing, a part without
a content type, an Override naming no part, an XML, .rels or .vml part that is not
well-formed. Then, read namespace-aware, facts the tests compare:
  children SHEET NAME,NAME,...      the SpreadsheetML children of each worksheet's root
  drawing SHEET RID                 each x:drawing of a worksheet with its r:id
  rel SOURCE ID TYPE PATH           every relationship (type's last segment, resolved target)
  pic DRAWING ID EMBED AFTER CELLS  every xdr:pic: its xdr:cNvPr id, its r:embed, the spid of
                                    the a14:compatExt in the block just before its anchor
                                    ("-" when none) and its anchor's from/to cells
  shape VML ID CROP                 every v:shape of a VML part with the crop of its
                                    v:imagedata (left, top, right, bottom as written, "0"
                                    for none; "-" without v:imagedata)
  override PART / default EXT       the content types
  entry NAME CRC                    every entry with the CRC-32 of its content"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "parts"))
from package_check import check  # noqa: E402

X = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
A14 = "http://schemas.microsoft.com/office/drawing/2010/main"
V = "urn:schemas-microsoft-com:vml"

package = check(sys.argv[1], (".xml", ".rels", ".vml"))
z, parsed = package.zip, package.parsed
for o in sorted(package.overrides):
    print("override " + o)
for d in sorted(package.defaults):
    print("default " + d)
for source, rid, rtype, _, resolved in package.rels:
    print("rel %s %s %s %s" % (source, rid, rtype.rsplit("/", 1)[-1], resolved))


def element_children(node):
    return [c for c in node.childNodes if c.nodeType == c.ELEMENT_NODE]


def text_of(parent, name):
    found = parent.getElementsByTagNameNS(XDR, name)
    return found[0].firstChild.data.strip() if found and found[0].firstChild else "?"


for n in sorted(parsed):
    doc = parsed[n]
    root = doc.documentElement
    if root.namespaceURI == X and root.localName == "worksheet":
        print("children %s %s" % (n, ",".join(c.localName for c in element_children(root) if c.namespaceURI == X)))
        for d in doc.getElementsByTagNameNS(X, "drawing"):
            print("drawing %s %s" % (n, d.getAttributeNS(R, "id")))
    elif root.namespaceURI == XDR and root.localName == "wsDr":
        for pic in doc.getElementsByTagNameNS(XDR, "pic"):
            anchor = pic.parentNode
            before = anchor.previousSibling
            while before is not None and before.nodeType != before.ELEMENT_NODE:
                before = before.previousSibling
            spids = before.getElementsByTagNameNS(A14, "compatExt") if before is not None else []
            corners = []
            for corner in ("from", "to"):
                c = anchor.getElementsByTagNameNS(XDR, corner)
                corners.append(",".join(text_of(c[0], f) for f in ("col", "colOff", "row", "rowOff")) if c else "?")
            blips = pic.getElementsByTagNameNS(A, "blip")
            print("pic %s %s %s %s %s" % (n, pic.getElementsByTagNameNS(XDR, "cNvPr")[0].getAttribute("id"),
                                          blips[0].getAttributeNS(R, "embed") if blips else "-",
                                          spids[0].getAttribute("spid") if spids else "-", "-".join(corners)))
    elif n.endswith(".vml"):
        for shape in doc.getElementsByTagNameNS(V, "shape"):
            data = shape.getElementsByTagNameNS(V, "imagedata")
            crop = ",".join(data[0].getAttribute(edge) or "0" for edge in ("cropleft", "croptop", "cropright",
                                                                            "cropbottom")) if data else "-"
            print("shape %s %s %s" % (n, shape.getAttribute("id"), crop))

for info in z.infolist():
    print("entry %s %08x" % (info.filename, info.CRC))
