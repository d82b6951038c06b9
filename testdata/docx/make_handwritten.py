#!/usr/bin/python3
"""Makes Word packages written by hand with zipfile (no LibreOffice):

    make_handwritten.py OUTDIR [--fuzz]

Each holds one main part with embedded objects in the form Word writes them (a w:object
around a v:shape of the picture frame type and an o:OLEObject), a PNG preview per object
(a coloured card with a label) and an opaque .bin payload under a ProgID no program knows,
so that renderers draw the preview. Objects stand in paragraphs of their own on a Letter
page with one-inch margins; floating ones lie behind the text.
  ids_top.docx     a picture (2 x 1.5 in) whose wp:docPr id is 4294967295, the largest
                   drawing-object id, and an inline object after it: no id is left for it.
  ids_signed.docx  the same with the picture's id 2147483647, the largest signed 32-bit
                   number: the object's picture takes 2147483648.
  shapes.docx      three floating objects (w:object, position:absolute, z-index -1 to -3) in
                   a row: the first 1e30pt wide, the second placed relative to the "Page"
                   (a name DrawingML does not know, in that case), the third plain.
  stacking.docx    a floating w:object at z-index -1 (red card) that overlaps a w:pict
                   object at z-index -2 (blue card), both above a w:pict object at z-index -5
                   (green card) that overlaps neither: the red card must stay on top. The
                   elements stand in the order of their z-indexes.
With --fuzz the packages are written again as fuzz reproducers: NAME-kept.docx (no archive
comment: the docx fuzz target keeps objects) and NAME-flattened.docx (a one-byte comment "1"
whose odd last byte has the target flatten them), with fixed entry dates so that their bytes
stay the same from run to run."""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "parts"))
from handwritten import FRAME_TYPE, card, write_fixtures, write_package  # noqa: E402

out = sys.argv[1]
fuzz = "--fuzz" in sys.argv[2:]
random.seed(47)

NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
      'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
      'xmlns:w10="urn:schemas-microsoft-com:office:word"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
EMU = 914400


class Document:
    def __init__(self):
        self.body = []
        self.rels = []
        self.parts = {}
        self.objects = 0

    def rel(self, rtype, target):
        rid = "rId%d" % (len(self.rels) + 1)
        self.rels.append('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (rid, REL, rtype, target))
        return rid

    def paragraph(self, runs):
        self.body.append("<w:p>%s</w:p>" % runs)

    def picture(self, docpr, label, colour, width=2.0, height=1.5):
        name = "media/picture%d.png" % (len(self.parts) + 1)
        self.parts["word/" + name] = card(label, colour)
        rid = self.rel("image", name)
        cx, cy = int(width * EMU), int(height * EMU)
        return ('<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="%d" cy="%d"/>'
                '<wp:docPr id="%s" name="Picture"/><a:graphic><a:graphicData '
                'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr>'
                '<pic:cNvPr id="0" name="%s"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="%s"/>'
                '<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/>'
                '<a:ext cx="%d" cy="%d"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>'
                '</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>'
                % (cx, cy, docpr, name, rid, cx, cy))

    def ole(self, label, colour, style, kind="object"):
        self.objects += 1
        n = self.objects
        preview = "media/preview%d.png" % n
        payload = "embeddings/oleObject%d.bin" % n
        self.parts["word/" + preview] = card(label, colour)
        self.parts["word/" + payload] = bytes(random.getrandbits(8) for _ in range(1200))
        image = self.rel("image", preview)
        ole = self.rel("oleObject", payload)
        shapetype = FRAME_TYPE if n == 1 else ""
        return ('<w:r><w:%s w:dxaOrig="2880" w:dyaOrig="1440">%s<v:shape id="_x0000_i10%02d" type="#_x0000_t75" '
                'style="%s" o:ole=""><v:imagedata r:id="%s" o:title=""/></v:shape><o:OLEObject Type="Embed" '
                'ProgID="Sveltra.Unknown.1" ShapeID="_x0000_i10%02d" DrawAspect="Content" ObjectID="_10%02d" '
                'r:id="%s"/></w:%s></w:r>' % (kind, shapetype, n, style, image, n, n, ole, kind))

    def text(self, words):
        return "<w:r><w:t xml:space=\"preserve\">%s</w:t></w:r>" % words

    def write(self, path, comment=None):
        types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types '
                 'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/>'
                 '<Default Extension="png" ContentType="image/png"/>'
                 '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>'
                 '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
                 'officedocument.wordprocessingml.document.main+xml"/></Types>')
        package_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships '
                        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
                        'Type="%sofficeDocument" Target="word/document.xml"/></Relationships>' % REL)
        document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>%s'
                    '<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" '
                    'w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>'
                    '</w:body></w:document>' % (NS, "".join(self.body)))
        rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships '
                'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
                % "".join(self.rels))
        write_package(path, [("[Content_Types].xml", types), ("_rels/.rels", package_rels),
                             ("word/document.xml", document), ("word/_rels/document.xml.rels", rels)] +
                      sorted(self.parts.items()), comment)


def ids(largest):
    d = Document()
    d.paragraph(d.text("A picture with the largest id, then an object."))
    d.paragraph(d.picture(largest, "picture", (250, 230, 160)))
    d.paragraph(d.ole("object", (170, 210, 250), "width:144pt;height:72pt"))
    return d


def shapes():
    d = Document()
    d.paragraph(d.text("Three floating objects in a row, behind the text."))
    base = "position:absolute;height:72pt;"
    d.paragraph(d.ole("1e30pt wide", (250, 190, 190), base + "margin-left:0;margin-top:36pt;width:1e30pt;z-index:-1") +
                d.ole("relative to the Page", (190, 250, 190), base + "margin-left:180pt;margin-top:36pt;width:144pt;"
                      "z-index:-2;mso-position-horizontal-relative:Page") +
                d.ole("plain", (190, 190, 250), base + "margin-left:0;margin-top:180pt;width:144pt;z-index:-3"))
    return d


def stacking():
    d = Document()
    d.paragraph(d.text("The red card lies above the blue one."))
    base = "position:absolute;width:180pt;height:90pt;"
    # In the order of their z-indexes, as renderers that stack by document order need them.
    d.paragraph(d.ole("green, z -5", (80, 200, 80), base + "margin-left:0;margin-top:300pt;z-index:-5", "pict") +
                d.ole("blue, z -2", (80, 80, 230), base + "margin-left:90pt;margin-top:81pt;z-index:-2", "pict") +
                d.ole("red, z -1", (230, 80, 80), base + "margin-left:0;margin-top:36pt;z-index:-1"))
    return d


FIXTURES = {"ids_top.docx": ids(4294967295), "ids_signed.docx": ids(2147483647), "shapes.docx": shapes(),
            "stacking.docx": stacking()}
write_fixtures(FIXTURES, out, fuzz)
