#!/usr/bin/python3
"""Writes a small hand-made presentation package for the package driver's unit tests.

    w_make_shared_picture_deck.py OUT.pptx [SLIDE_CX SLIDE_CY] [--no-slides] [--background] [--folders]
                                  [--repeat-ids=N]

Three 10 x 7.5 inch slides (or the given slide size in EMU) show one 800x600 photo-like
PNG (ppt/media/image1.png) at 4 x 3 inches; a notes slide, which the driver does not walk,
shows it too. Slide 3 also shows ppt/media/image1.jpeg, a different 32x24 JPEG, so a PNG
that becomes a JPEG cannot take the plain name. With --no-slides the package holds only
the presentation part (for the resolution tests). With --background, slide 1 also has a
background showing the middle half (a:srcRect l and r of 25 %) of ppt/media/image2.png, a
second 800x600 photo. With --folders, each part's folders also stand in the archive as
folder entries, before the part (as some writers leave them). With --repeat-ids=N, the
presentation's slide list names each slide N times over (the same p:sldId, N times in a
row). Fixed random seed."""
import io
import random
import sys
import zipfile

from PIL import Image, ImageFilter

out = sys.argv[1]
args = [a for a in sys.argv[2:] if not a.startswith("--")]
cx, cy = (args + ["9144000", "6858000"])[:2]
slides = 0 if "--no-slides" in sys.argv else 3
background = "--background" in sys.argv
folders = "--folders" in sys.argv
repeat = ([int(a.split("=", 1)[1]) for a in sys.argv if a.startswith("--repeat-ids=")] + [1])[0]
random.seed(11)

P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def rels(items):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships">' +
            "".join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, R, t, target) for i, t, target in items) +
            "</Relationships>")


def pic(pid, rel, x):
    return ('<p:pic><p:nvPicPr><p:cNvPr id="%d" name="Picture %d"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            '<p:blipFill><a:blip r:embed="%s"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            '<p:spPr><a:xfrm><a:off x="%d" y="914400"/><a:ext cx="3657600" cy="2743200"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>' % (pid, pid, rel, x))


def slide(body, bg=""):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sld %s><p:cSld>%s<p:spTree>'
            '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s'
            '</p:spTree></p:cSld></p:sld>' % (P, bg, body))


BACKGROUND = ('<p:bg><p:bgPr><a:blipFill dpi="0" rotWithShape="1"><a:blip r:embed="rId9"/>'
              '<a:srcRect l="25000" r="25000"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>'
              '<a:effectLst/></p:bgPr></p:bg>')


noise = Image.effect_noise((100, 75), 70).convert("L")
photo = Image.merge("RGB", (noise, noise.transpose(Image.FLIP_LEFT_RIGHT), noise.transpose(Image.FLIP_TOP_BOTTOM)))
photo = photo.resize((800, 600), Image.BICUBIC).filter(ImageFilter.GaussianBlur(2))
png = io.BytesIO()
photo.save(png, "PNG")
png2 = io.BytesIO()
photo.transpose(Image.ROTATE_180).save(png2, "PNG")
other = io.BytesIO()
Image.new("RGB", (32, 24), (200, 30, 30)).save(other, "JPEG", quality=90)

types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/'
         'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-'
         'package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
         '<Default Extension="png" ContentType="image/png"/>'
         '<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.'
         'presentationml.presentation.main+xml"/>')
parts = []
for n in range(1, slides + 1):
    types += ('<Override PartName="/ppt/slides/slide%d.xml" ContentType="application/vnd.openxmlformats-'
              'officedocument.presentationml.slide+xml"/>' % n)
if slides:
    types += ('<Override PartName="/ppt/notesSlides/notesSlide1.xml" ContentType="application/vnd.openxmlformats-'
              'officedocument.presentationml.notesSlide+xml"/>'
              '<Override PartName="/ppt/media/image1.jpeg" ContentType="image/jpeg"/>')
types += "</Types>"
parts.append(("[Content_Types].xml", types))
parts.append(("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")])))
parts.append(("ppt/presentation.xml",
              '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:presentation %s><p:sldIdLst>%s'
              '</p:sldIdLst><p:sldSz cx="%s" cy="%s"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>'
              % (P, "".join('<p:sldId id="%d" r:id="rId%d"/>' % (255 + n, n + 1) * repeat
                            for n in range(1, slides + 1)),
                 cx, cy)))
parts.append(("ppt/_rels/presentation.xml.rels",
              rels([("rId%d" % (n + 1), "slide", "slides/slide%d.xml" % n) for n in range(1, slides + 1)])))
for n in range(1, slides + 1):
    body = pic(2, "rId1", 914400)
    items = [("rId1", "image", "../media/image1.png")]
    if n == 3:
        body += pic(3, "rId2", 5029200)
        items.append(("rId2", "image", "../media/image1.jpeg"))
    bg = ""
    if n == 1 and background:
        bg = BACKGROUND
        items.append(("rId9", "image", "../media/image2.png"))
    parts.append(("ppt/slides/slide%d.xml" % n, slide(body, bg)))
    parts.append(("ppt/slides/_rels/slide%d.xml.rels" % n, rels(items)))
if slides:
    parts.append(("ppt/notesSlides/notesSlide1.xml",
                  '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:notes %s><p:cSld><p:spTree>'
                  '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>%s'
                  '</p:spTree></p:cSld></p:notes>' % (P, pic(2, "rId1", 0))))
    parts.append(("ppt/notesSlides/_rels/notesSlide1.xml.rels",
                  rels([("rId1", "image", "../media/image1.png")])))
    parts.append(("ppt/media/image1.png", png.getvalue()))
    parts.append(("ppt/media/image1.jpeg", other.getvalue()))
    if background:
        parts.append(("ppt/media/image2.png", png2.getvalue()))

with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
    written = set()
    for name, data in parts:
        if folders:
            steps = name.split("/")[:-1]
            for n in range(1, len(steps) + 1):
                folder = "/".join(steps[:n]) + "/"
                if folder not in written:
                    written.add(folder)
                    archive.writestr(zipfile.ZipInfo(folder), b"")
        archive.writestr(name, data)
