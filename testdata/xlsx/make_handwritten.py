#!/usr/bin/python3
"""Makes spreadsheet packages written by hand with zipfile (no LibreOffice):

    make_handwritten.py OUTDIR [--fuzz]

Each worksheet holds a few text cells and embedded objects in the plain form (x:oleObject
in x:oleObjects, an opaque .bin payload, progId "Package"), each shown by a shape of a legacy
VML drawing with a PNG preview (a coloured card with a label). Columns are 72 pt wide and
rows 19.2 pt high, and everything lies on the first landscape page; a shape's x:Anchor
names whole cells (column, row to column, row, offsets 0) and its style the same rectangle.
  shapes.xlsx      one sheet, objects in stacking order: a plain one at B2:D6 (the only one
                   that can become a picture), one whose shape has no x:Anchor (F2:H6), one
                   whose anchor has seven numbers (B8:D12), one whose anchor has a column of
                   eleven digits (F8:H12), one whose style is 1e30pt wide (B14:D18).
  broken_vml.xlsx  sheet 1: an object at B2:D6 whose VML drawing is not XML (a cell
                   comment's shape holds an unclosed <br>); sheet 2: a plain object at B2:D6.
  frames.xlsx      one sheet: an object of the picture frame type as Office defines it
                   (filled="f" stroked="f" on the v:shapetype, nothing on the shape) at B2:F12,
                   one drawn as the 2010 spreadsheet application draws objects (window fill,
                   window-text line) at G2:I7, and one with an orange fill and a 3pt dark red
                   line at G9:I15 whose preview is transparent around its card.
With --fuzz the packages are written again as fuzz reproducers: NAME-kept.xlsx (no archive
comment: the xlsx fuzz target keeps objects) and NAME-flattened.xlsx (a one-byte comment "1"
whose odd last byte has the target flatten them). Entry dates are fixed, so that the bytes
stay the same from run to run."""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "parts"))
from handwritten import FRAME_TYPE, card, write_fixtures, write_package  # noqa: E402

out = sys.argv[1]
fuzz = "--fuzz" in sys.argv[2:]
random.seed(47)

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
# Cells are whole pixels of a 45 dpi render (72 pt are 45 px, 19.2 pt 12 px). An edge on a
# pixel boundary lets an object's frame and its picture's outline round to neighbouring
# pixels: page margins of half an inch (22.5 px) keep every cell edge off the boundaries.
COL, ROW = 72, 19.2  # pt
MARGIN = 0.5  # in

EXCEL_LOOK = ('filled="t" fillcolor="window [65]" stroked="t" strokecolor="windowText [64]" o:insetmode="auto"',
              '<v:fill color2="window [65]"/>')
# A cell comment's shape as older files hold it: its text is HTML, not XML.
BROKEN_NOTE = ('<v:shape id="_x0000_s1100" type="#_x0000_t202" style="position:absolute;margin-left:400pt;'
               'margin-top:10pt;width:100pt;height:50pt;z-index:9;visibility:hidden" fillcolor="#ffffe1" '
               'o:insetmode="auto"><v:textbox><div style="text-align:left"><font face="Tahoma" size="8">'
               '<b>Author:</b><br></font></div></v:textbox><x:ClientData ObjectType="Note"><x:Anchor>'
               '6, 15, 0, 10, 8, 15, 4, 4</x:Anchor><x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData>'
               '</v:shape>')


def cells(c1, r1, c2, r2):
    return "%d, 0, %d, 0, %d, 0, %d, 0" % (c1, r1, c2, r2)


def style(c1, r1, c2, r2):
    return ("position:absolute;margin-left:%gpt;margin-top:%gpt;width:%gpt;height:%gpt"
            % (c1 * COL, r1 * ROW, (c2 - c1) * COL, (r2 - r1) * ROW))


def part_rels(rels):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships '
            'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
            % "".join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % r for r in rels))


class Sheet:
    def __init__(self, book, title):
        self.book, self.title = book, title
        self.number = len(book.sheets) + 1
        self.shapes, self.objects, self.rels = [], [], []
        self.vml_rels = []
        self.extra_vml = ""

    def add(self, label, colour, box, anchor=None, shape_style=None, look=EXCEL_LOOK, **picture):
        """One object at the cells of box; anchor and shape_style replace what box gives."""
        n = self.book.next_object()
        shape_id = 1024 * self.number + len(self.objects) + 1
        preview = "preview%d.png" % n
        self.book.parts["xl/media/" + preview] = card(label, colour, **picture)
        self.book.parts["xl/embeddings/oleObject%d.bin" % n] = bytes(random.getrandbits(8) for _ in range(1000))
        image = "rId%d" % (len(self.vml_rels) + 1)
        self.vml_rels.append((image, REL, "image", "../media/" + preview))
        ole = "rIdO%d" % (len(self.objects) + 1)
        self.rels.append((ole, REL, "oleObject", "../embeddings/oleObject%d.bin" % n))
        anchor_xml = "" if anchor == "" else "<x:Anchor>%s</x:Anchor>" % (anchor or cells(*box))
        attributes, children = look
        self.shapes.append('<v:shape id="_x0000_s%d" type="#_x0000_t75" style="%s;z-index:%d" %s>%s'
                           '<v:imagedata o:relid="%s" o:title=""/><x:ClientData ObjectType="Pict"><x:SizeWithCells/>'
                           '%s<x:CF>Pict</x:CF><x:AutoPict/></x:ClientData></v:shape>'
                           % (shape_id, shape_style or style(*box), len(self.objects) + 1, attributes, children,
                              image, anchor_xml))
        self.objects.append('<oleObject progId="Package" shapeId="%d" r:id="%s"/>' % (shape_id, ole))

    def parts(self):
        path = "xl/worksheets/sheet%d.xml" % self.number
        vml = "xl/drawings/vmlDrawing%d.vml" % self.number
        rels = self.rels + [("rIdVml", REL, "vmlDrawing", "../drawings/vmlDrawing%d.vml" % self.number)]
        rows = "".join('<row r="%d"><c r="A%d" t="inlineStr"><is><t>%s %d</t></is></c></row>' % (r, r, self.title, r)
                       for r in (1, 20))
        sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="%s" '
                 'xmlns:r="%s"><sheetFormatPr defaultRowHeight="%g" customHeight="1"/><cols><col min="1" max="16" '
                 'width="%g" customWidth="1"/></cols><sheetData>%s</sheetData><pageMargins left="%.6f" right="0.5" '
                 'top="%.6f" bottom="0.5" header="0.3" footer="0.3"/><pageSetup orientation="landscape"/>'
                 '<legacyDrawing r:id="rIdVml"/><oleObjects>%s</oleObjects></worksheet>'
                 % (MAIN, REL[:-1], ROW, COL / 72 * 96 / 7, rows, MARGIN, MARGIN, "".join(self.objects)))
        drawing = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
                   'xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" '
                   'data="%d"/></o:shapelayout>%s%s%s</xml>'
                   % (self.number, FRAME_TYPE, "".join(self.shapes), self.extra_vml))
        return {path: sheet, "xl/worksheets/_rels/sheet%d.xml.rels" % self.number: part_rels(rels), vml: drawing,
                "xl/drawings/_rels/vmlDrawing%d.vml.rels" % self.number: part_rels(self.vml_rels)}


class Book:
    def __init__(self):
        self.sheets, self.parts, self.objects = [], {}, 0

    def next_object(self):
        self.objects += 1
        return self.objects

    def sheet(self, title):
        sheet = Sheet(self, title)
        self.sheets.append(sheet)
        return sheet

    def write(self, path, comment=None):
        parts = dict(self.parts)
        for sheet in self.sheets:
            parts.update(sheet.parts())
        overrides = "".join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/'
                            'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % s.number
                            for s in self.sheets)
        parts["[Content_Types].xml"] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types '
            'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Default Extension="png" ContentType="image/png"/>'
            '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>'
            '<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'spreadsheetml.sheet.main+xml"/>%s</Types>' % overrides)
        parts["_rels/.rels"] = part_rels([("rId1", REL, "officeDocument", "xl/workbook.xml")])
        parts["xl/workbook.xml"] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook xmlns="%s" xmlns:r="%s"><sheets>%s'
            '</sheets></workbook>' % (MAIN, REL[:-1], "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>'
                                                              % (s.title, s.number, s.number) for s in self.sheets)))
        parts["xl/_rels/workbook.xml.rels"] = part_rels(
            [("rId%d" % s.number, REL, "worksheet", "worksheets/sheet%d.xml" % s.number) for s in self.sheets])
        first = ["[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels"]
        write_package(path, [(name, parts[name]) for name in first + sorted(n for n in parts if n not in first)],
                      comment)


def shapes():
    book = Book()
    s = book.sheet("Shapes")
    s.add("plain", (250, 200, 200), (1, 1, 3, 5))
    s.add("no anchor", (200, 250, 200), (5, 1, 7, 5), anchor="")
    s.add("seven numbers", (200, 200, 250), (1, 7, 3, 11), anchor="1, 0, 7, 0, 3, 0, 11")
    s.add("column of eleven digits", (250, 250, 200), (5, 7, 7, 11), anchor="5, 0, 7, 0, 99999999999, 0, 11, 0")
    s.add("1e30pt wide", (200, 250, 250), (1, 13, 3, 17),
          shape_style=style(1, 13, 3, 17).replace("width:%gpt" % (2 * COL), "width:1e30pt"))
    return book


def broken_vml():
    book = Book()
    s = book.sheet("Broken")
    s.add("beside a comment", (250, 200, 200), (1, 1, 3, 5))
    s.extra_vml = BROKEN_NOTE
    book.sheet("Plain").add("plain", (200, 200, 250), (1, 1, 3, 5))
    return book


def frames():
    book = Book()
    s = book.sheet("Frames")
    s.add("default frame", (235, 235, 250), (1, 1, 5, 11), look=("", ""), border=False)
    s.add("as the 2010 application draws it", (250, 230, 200), (6, 1, 8, 6))
    s.add("orange fill, dark red line", (200, 230, 250), (6, 8, 8, 14),
          look=('filled="t" fillcolor="#FFB040" stroked="t" strokecolor="#800000" strokeweight="3pt"', ""),
          transparent_margin=30)
    return book


FIXTURES = {"shapes.xlsx": shapes(), "broken_vml.xlsx": broken_vml(), "frames.xlsx": frames()}
write_fixtures(FIXTURES, out, fuzz)
