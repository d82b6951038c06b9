#!/usr/bin/python3
"""Prints what an independent reader (zipfile, ElementTree) finds in a package.

  inspect_package.py PACKAGE custom  -> one line per property element of docProps/custom.xml:
                                        name|fmtid|pid|{ns}child|text of the child (vectors: their
                                        items' texts joined by ',')
  inspect_package.py PACKAGE rels    -> one line per relationship of _rels/.rels: Id|Type|Target
  inspect_package.py PACKAGE types   -> one line per Override of [Content_Types].xml: PartName|ContentType
  inspect_package.py PACKAGE names   -> the entry names in archive order
"""
import sys
import zipfile
import xml.etree.ElementTree as ET

path, what = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as z:
    if what == "names":
        for n in z.namelist():
            print(n)
        sys.exit(0)
    part = {"custom": "docProps/custom.xml", "rels": "_rels/.rels", "types": "[Content_Types].xml"}[what]
    if part not in z.namelist():
        sys.exit(0)
    root = ET.fromstring(z.read(part))

if what == "custom":
    for p in root:
        child = next(iter(p), None)
        tag = child.tag if child is not None else ""
        if child is not None and len(child):
            text = ",".join((c.text or "") for c in child.iter() if c is not child and len(c) == 0)
        else:
            text = (child.text or "") if child is not None else ""
        print("%s|%s|%s|%s|%s" % (p.get("name"), p.get("fmtid"), p.get("pid"), tag, text))
elif what == "rels":
    for r in root:
        print("%s|%s|%s" % (r.get("Id"), r.get("Type"), r.get("Target")))
elif what == "types":
    for o in root:
        if o.tag.endswith("}Override"):
            print("%s|%s" % (o.get("PartName"), o.get("ContentType")))
