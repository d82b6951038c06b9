#!/usr/bin/python3
"""Makes packages whose part names are spelled unlike their references, and packages with
stray relationship parts: make_odd_parts.py [--small] OUTDIR

Package part names compare ASCII case-insensitively, and only a part in a "_rels" folder is a
relationship part; these packages are sound by those rules, though their names or extensions
mislead a reader that compares names byte for byte or takes every ".rels" name for one.

The workbooks are written by openpyxl (their drawing part then replaced by one in the form the
spreadsheet application writes: a two-cell anchor, the picture's size in its shape
properties), the documents by python-docx; each shows a line of text and an 800x600
photo-like PNG at 3 by 2.25 inches, so that the picture is worth optimizing. Their parts are
then renamed or added with zipfile, every other entry copied as it is:

  names.xlsx   xl/worksheets/sheet1.xml is stored as xl/worksheets/Sheet1.xml (the workbook's
               relationship and the content-type override still say sheet1.xml), the
               drawing's relationship part as xl/drawings/_rels/Drawing1.xml.rels and the
               picture as xl/media/Image1.png (the drawing's relationship names image1.png).
  names.docx   word/document.xml is stored as word/Document.xml (the package relationship,
               the override and the relationship part word/_rels/document.xml.rels keep the
               lower-case name) and the picture as word/media/IMAGE1.png.
  stray.xlsx, stray.docx
               the plain package with two stray parts: a relationship part of a part the
               package does not hold, cut off in the middle of an element (not well-formed;
               xl/_rels/orphan.xml.rels, word/_rels/orphan.xml.rels), and a well-formed
               relationships document outside any "_rels" folder whose relationships name the
               picture and the main part (xl/worksheets/sheet1.xml.rels,
               word/document.xml.rels), as a misplaced copy of the real one would.
  names.pptx   ../stats/counted.pptx with ppt/slides/slide1.xml stored as
               ppt/slides/Slide1.xml and ppt/media/image1.jpeg (the picture the command line
               shrinks) as ppt/media/Image1.jpeg; their relationships keep the lower-case
               names.

With --small the pictures are 64x48 (the shapes stay as they are): the reproducers of the docx,
xlsx and run_pptx fuzz targets (fuzz/found/) were made so.

The random seed is fixed, so a rerun gives the same pixels."""
import io
import os
import random
import sys
import zipfile

import docx
import openpyxl
from docx.shared import Inches
from openpyxl.drawing.image import Image as SheetImage
from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def photo(width, height, seed):
    rng = random.Random(seed)
    noise = Image.frombytes("RGB", (width // 16, height // 16),
                            bytes(rng.randrange(256) for _ in range(3 * (width // 16) * (height // 16))))
    image = noise.resize((width, height), Image.BICUBIC).filter(ImageFilter.GaussianBlur(4))
    gradient = Image.linear_gradient("L").resize((width, height))
    return Image.merge("RGB", (image.getchannel(0), gradient, image.getchannel(2)))


def png(image):
    data = io.BytesIO()
    image.save(data, "PNG")
    data.seek(0)
    return data


# The drawing as the spreadsheet application writes it: a two-cell anchor and the picture's
# size in its shape properties (openpyxl writes a one-cell anchor without them).
DRAWING = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
    '<xdr:twoCellAnchor editAs="oneCell">'
    '<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
    '<xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>14</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>'
    '<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr><a:picLocks noChangeAspect="1"/>'
    '</xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch>'
    '</xdr:blipFill><xdr:spPr><a:xfrm><a:off x="609600" y="381000"/><a:ext cx="3048000" cy="2286000"/></a:xfrm>'
    '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>'
    '</xdr:wsDr>').encode("utf-8")


PICTURE = (800, 600)


def workbook():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Sheet1"
    sheet["A1"] = "A workbook whose part names are spelled unlike their references"
    picture = SheetImage(png(photo(*PICTURE, 5)))
    picture.width, picture.height = 320, 240
    sheet.add_image(picture, "B3")
    data = io.BytesIO()
    book.save(data)
    with_drawing = io.BytesIO()
    rewrite(data.getvalue(), with_drawing, replaced={"xl/drawings/drawing1.xml": DRAWING})
    return with_drawing.getvalue()


def document():
    doc = docx.Document()
    doc.add_paragraph("A document whose part names are spelled unlike their references.")
    doc.add_picture(png(photo(*PICTURE, 7)), width=Inches(3))
    data = io.BytesIO()
    doc.save(data)
    return data.getvalue()


def rewrite(source, target, renamed=None, added=(), replaced=None):
    """Copies the package with entries renamed ({old: new}), given new bytes ({name: bytes})
    and (name, bytes) entries added."""
    renamed = renamed or {}
    replaced = replaced or {}
    with zipfile.ZipFile(io.BytesIO(source) if isinstance(source, bytes) else source) as zin:
        missing = (set(renamed) | set(replaced)) - set(zin.namelist())
        if missing:
            sys.exit("no such entries: %s" % sorted(missing))
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
            for info in zin.infolist():
                data = replaced.get(info.filename) or zin.read(info)
                info.filename = renamed.get(info.filename, info.filename)
                zout.writestr(info, data)
            for name, data in added:
                zout.writestr(name, data)


def relationships(*rels):
    body = "".join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % rel for rel in rels)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="%s">%s</Relationships>' % (REL_NS, body)).encode("utf-8")


def cut_off(text):
    return text[:len(text) * 2 // 3]


def main():
    global PICTURE
    args = sys.argv[1:]
    if args[:1] == ["--small"]:
        PICTURE = (64, 48)
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    out = args[0]
    os.makedirs(out, exist_ok=True)
    book, doc = workbook(), document()

    rewrite(book, os.path.join(out, "names.xlsx"), {
        "xl/worksheets/sheet1.xml": "xl/worksheets/Sheet1.xml",
        "xl/drawings/_rels/drawing1.xml.rels": "xl/drawings/_rels/Drawing1.xml.rels",
        "xl/media/image1.png": "xl/media/Image1.png",
    })
    rewrite(doc, os.path.join(out, "names.docx"), {
        "word/document.xml": "word/Document.xml",
        "word/media/image1.png": "word/media/IMAGE1.png",
    })
    orphan = cut_off(relationships(("rId1", REL, "image", "../media/image1.png")))
    rewrite(book, os.path.join(out, "stray.xlsx"), added=[
        ("xl/_rels/orphan.xml.rels", orphan),
        ("xl/worksheets/sheet1.xml.rels", relationships(("rId1", REL, "drawing", "../drawings/drawing1.xml"),
                                                        ("rId2", REL, "image", "../media/image1.png"))),
    ])
    rewrite(doc, os.path.join(out, "stray.docx"), added=[
        ("word/_rels/orphan.xml.rels", cut_off(relationships(("rId1", REL, "image", "media/image1.png")))),
        ("word/document.xml.rels", relationships(("rId1", REL, "image", "media/image1.png"),
                                                 ("rId2", REL, "officeDocument", "document.xml"))),
    ])
    rewrite(os.path.join(HERE, "..", "stats", "counted.pptx"), os.path.join(out, "names.pptx"), {
        "ppt/slides/slide1.xml": "ppt/slides/Slide1.xml",
        "ppt/media/image1.jpeg": "ppt/media/Image1.jpeg",
    })


if __name__ == "__main__":
    main()
