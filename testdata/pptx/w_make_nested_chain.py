#!/usr/bin/python3
"""Writes a chain of presentation packages, each embedding the next, for the package driver's
unit tests.

    w_make_nested_chain.py OUT.pptx DEPTH [--tiny]

OUT.pptx is level 0; level k (k < DEPTH) embeds level k + 1 as
ppt/embeddings/Microsoft_PowerPoint_Presentation1.pptx, shown by a p:oleObj on its one slide,
so the chain holds DEPTH embedded packages below the outer one. Every level's slide also shows
ppt/media/image1.png, a 200x150 photo-like PNG of its own (a JPEG would be far smaller), at
4 x 3 inches; with --tiny the PNGs are 8x6, about 2.7 KB a level, to time long chains.
Packed with zipfile, innermost level first; fixed random seeds."""
import io
import random
import sys
import zipfile

from PIL import Image, ImageFilter

P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
PML = "application/vnd.openxmlformats-officedocument.presentationml"
EMBEDDED = "ppt/embeddings/Microsoft_PowerPoint_Presentation1.pptx"


def rels(items):
    return (HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            "".join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, R, t, target)
                    for i, t, target in items) + "</Relationships>")


def photo(level, size):
    rng = random.Random(1000 + level)
    noise = Image.effect_noise((100, 75), 60 + rng.randrange(20)).convert("L")
    image = Image.merge("RGB", (noise, noise.transpose(Image.FLIP_LEFT_RIGHT), noise.transpose(Image.FLIP_TOP_BOTTOM)))
    image = image.resize(size, Image.BICUBIC).filter(ImageFilter.GaussianBlur(2))
    out = io.BytesIO()
    image.save(out, "PNG")
    return out.getvalue()


PICTURE = ('<p:pic><p:nvPicPr><p:cNvPr id="2" name="Picture 2"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
           '<p:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
           '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="3657600" cy="2743200"/></a:xfrm>'
           '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
OBJECT = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="3" name="Object 3"/><p:cNvGraphicFramePr/><p:nvPr/>'
          '</p:nvGraphicFramePr><p:xfrm><a:off x="5029200" y="914400"/><a:ext cx="3200400" cy="2400300"/></p:xfrm>'
          '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole">'
          '<p:oleObj spid="_x0000_s1026" name="Presentation" r:id="rId2" imgW="0" imgH="0" '
          'progId="PowerPoint.Show.12"><p:embed/></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>')


def level(number, inner, size):
    types = (HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Default Extension="png" ContentType="image/png"/>'
             '<Default Extension="pptx" ContentType="%s.presentation"/>'
             '<Override PartName="/ppt/presentation.xml" ContentType="%s.presentation.main+xml"/>'
             '<Override PartName="/ppt/slides/slide1.xml" ContentType="%s.slide+xml"/></Types>' % (PML, PML, PML))
    items = [("rId1", "image", "../media/image1.png")]
    body = PICTURE
    if inner is not None:
        items.append(("rId2", "package", "../embeddings/" + EMBEDDED.rsplit("/", 1)[1]))
        body += OBJECT
    parts = [
        ("[Content_Types].xml", types),
        ("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")])),
        ("ppt/presentation.xml", HEAD + '<p:presentation %s><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
         '<p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % P),
        ("ppt/_rels/presentation.xml.rels", rels([("rId2", "slide", "slides/slide1.xml")])),
        ("ppt/slides/slide1.xml", HEAD + '<p:sld %s><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/>'
         '<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s</p:spTree></p:cSld></p:sld>' % (P, body)),
        ("ppt/slides/_rels/slide1.xml.rels", rels(items)),
        ("ppt/media/image1.png", photo(number, size)),
    ]
    if inner is not None:
        parts.append((EMBEDDED, inner))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in parts:
            archive.writestr(name, data)
    return out.getvalue()


def main():
    out, depth = sys.argv[1], int(sys.argv[2])
    size = (8, 6) if "--tiny" in sys.argv[3:] else (200, 150)
    package = None
    for number in range(depth, -1, -1):
        package = level(number, package, size)
    with open(out, "wb") as f:
        f.write(package)


if __name__ == "__main__":
    main()
