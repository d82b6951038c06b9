#!/usr/bin/python3
"""Makes the spreadsheet fixtures of the workbook tests: make_fixtures.py OUTDIR

objects.xlsx   LibreOffice (headless, own profile) converts book.ods, written here with
               zipfile: three sheets; sheet 1 shows a 1600x1200 PNG, sheet 2 the same PNG
               and a 1200x900 JPEG (one xl/media/image1.png named by both drawing parts; the
               JPEG's a:srcRect is set to l=1575 t=4199 r=6299 b=6299 afterwards); sheet 3
               holds text only. Columns are 64 pt wide and rows 12.8 pt high, everything
               of a sheet lies on its first printed page, and the top margins are moved by
               0.8 pt so that cell edges lie between the pixels of a 45 dpi render. LibreOffice drops embedded objects from .xlsx, so they are
               added with zipfile the way the 2010 spreadsheet application writes them:
               sheet 2: three objects in mc:AlternateContent blocks (x:oleObject with
                 objectPr and anchor in mc:Choice, a bare twin in mc:Fallback): X (an
                 opaque .bin, "Package"), a LibreOffice-made .pptx (PowerPoint.Show.12) and
                 Y ("Package2"), which lies above the .pptx and overlaps it; their VML
                 shapes _x0000_s1025.._x0000_s1027 in xl/drawings/vmlDrawing1.vml (style in
                 pt, v:imagedata o:relid, x:Anchor) with a PNG preview each (480x240, photo
                 noise under a label, so that it is worth optimizing); hidden xdr:sp
                 shapes with a14:compatExt in the sheet's drawing part. The objectPr anchor,
                 the xdr:sp anchor and the x:Anchor of each object name the same whole cells,
                 and its VML style the same rectangle.
               sheet 3: two x:oleObject directly in x:oleObjects (previews in
                 xl/drawings/vmlDrawing2.vml, shapes _x0000_s2049 and _x0000_s2050; the
                 second preview cropped at left and top, by amounts no whole pixel matches).
               Cells (column, row to column, row): X 1,1-3,6; .pptx 0,32-2,40; Y 1,36-3,44;
               sheet 3: 0,3-2,8 and 0,11-2,16.
Variants of objects.xlsx:
  comment.xlsx       sheet 3's VML part also holds a cell-comment shape (ObjectType Note).
  sheet_order.xlsx   the workbook's x:sheet elements name rId3, rId1, rId2 (sheet 1, 2, 3).
  no_vml.xlsx        sheets 2 and 3 have no VML drawing relationship.
  lost_shape.xlsx    sheet 3's first object names shape 9999, which the VML part lacks, and
                     X's shape names no preview (its v:imagedata has no o:relid).
  shared_preview.xlsx  X's preview is xl/media/image1.png, the drawing pictures' PNG.
  acrobat.xlsx       X's progId is "Acrobat Document".
The random seed is fixed, so a rerun gives the same pixels."""
import io
import os
import random
import re
import subprocess
import sys
import tempfile
import zipfile

from PIL import Image, ImageDraw, ImageFilter

out = sys.argv[1]
random.seed(11)

R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL = R_NS + "/"
MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006"
XDR_NS = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
X14_NS = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
A14_NS = "http://schemas.microsoft.com/office/drawing/2010/main"


def photo(width, height):
    noise = Image.effect_noise((width // 8, height // 8), 60).convert("L")
    base = Image.merge("RGB", (noise, noise.rotate(90), noise.transpose(Image.FLIP_LEFT_RIGHT)))
    base = base.resize((width, height), Image.BICUBIC).filter(ImageFilter.GaussianBlur(3))
    gradient = Image.linear_gradient("L").resize((width, height))
    return Image.merge("RGB", (base.getchannel(0), gradient, base.getchannel(2)))


def preview(label, colour):
    smooth = photo(480, 240).filter(ImageFilter.GaussianBlur(10))
    image = Image.blend(smooth, Image.new("RGB", (480, 240), colour), 0.5)
    ImageDraw.Draw(image).text((40, 110), label, fill=(0, 0, 0))
    return saved(image, "PNG")


def saved(image, fmt, **options):
    data = io.BytesIO()
    image.save(data, fmt, **options)
    return data.getvalue()


def soffice(source, target):
    with tempfile.TemporaryDirectory(prefix="svtr-lo-") as profile:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", target, "--outdir", out, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    os.remove(source)


# --- the workbook as OpenDocument, written by hand ------------------------------------------
BIG = saved(photo(1600, 1200), "PNG")
JPEG = saved(photo(1200, 900), "JPEG", quality=90)

ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
          'xmlns:xlink="http://www.w3.org/1999/xlink"')


def frame(name, x, y, w, h, href):
    return ('<draw:frame draw:name="%s" svg:x="%scm" svg:y="%scm" svg:width="%scm" svg:height="%scm">'
            '<draw:image xlink:href="%s" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>'
            '</draw:frame>' % (name, x, y, w, h, href))


def sheet(name, text, frames):
    shapes = "<table:shapes>%s</table:shapes>" % frames if frames else ""
    return ('<table:table table:name="%s">%s<table:table-column/><table:table-row><table:table-cell '
            'office:value-type="string"><text:p>%s</text:p></table:table-cell></table:table-row></table:table>'
            % (name, shapes, text))


CONTENT = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s office:version="1.2">'
           '<office:body><office:spreadsheet>%s%s%s</office:spreadsheet></office:body></office:document-content>'
           % (ODS_NS,
              sheet("One", "pictures", frame("Big", 1, 4, 8, 6, "Pictures/big.png")),
              sheet("Two", "objects", frame("Big2", 9, 1, 6, 4.5, "Pictures/big.png") +
                    frame("Photo", 9, 7, 6.4, 4.8, "Pictures/photo.jpg")),
              sheet("Three", "bare objects", "")))
MANIFEST = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
            'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
            '<manifest:file-entry manifest:full-path="/" manifest:media-type="'
            'application/vnd.oasis.opendocument.spreadsheet"/>'
            '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
            '<manifest:file-entry manifest:full-path="Pictures/big.png" manifest:media-type="image/png"/>'
            '<manifest:file-entry manifest:full-path="Pictures/photo.jpg" manifest:media-type="image/jpeg"/>'
            '</manifest:manifest>')

ods = os.path.join(out, "objects.ods")
with zipfile.ZipFile(ods, "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("META-INF/manifest.xml", MANIFEST, zipfile.ZIP_DEFLATED)
    z.writestr("content.xml", CONTENT, zipfile.ZIP_DEFLATED)
    z.writestr("Pictures/big.png", BIG)
    z.writestr("Pictures/photo.jpg", JPEG)
soffice(ods, 'xlsx:Calc MS Excel 2007 XML')

# --- the presentation embedded on sheet 2, made by LibreOffice as well ----------------------
FODP = ('<?xml version="1.0" encoding="UTF-8"?><office:document xmlns:office="urn:oasis:names:tc:opendocument:'
        'xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
        'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" '
        'office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation>'
        '<draw:page draw:name="p1"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="2cm">'
        '<draw:text-box><text:p>Embedded deck</text:p></draw:text-box></draw:frame></draw:page>'
        '</office:presentation></office:body></office:document>')
fodp = os.path.join(out, "inner.fodp")
with open(fodp, "w") as f:
    f.write(FODP)
soffice(fodp, "pptx")
with open(os.path.join(out, "inner.pptx"), "rb") as f:
    INNER = f.read()
os.remove(os.path.join(out, "inner.pptx"))

# --- objects added as the 2010 spreadsheet application writes them --------------------------
book = os.path.join(out, "objects.xlsx")
with zipfile.ZipFile(book) as z:
    parts = {info.filename: z.read(info.filename) for info in z.infolist()}
    order = [info.filename for info in z.infolist()]


def text(name):
    return parts[name].decode("utf-8")


def put(name, value):
    if name not in parts:
        order.append(name)
    parts[name] = value.encode("utf-8") if isinstance(value, str) else value


def rels_of(part):
    folder, name = part.rsplit("/", 1)
    return folder + "/_rels/" + name + ".rels"


def add_rel(part, rid, rtype, target):
    name = rels_of(part)
    rels = text(name) if name in parts else (
        '<?xml version="1.0" encoding="UTF-8"?><Relationships '
        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>')
    rel = '<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (rid, REL, rtype, target)
    put(name, rels.replace("</Relationships>", rel + "</Relationships>"))


def sheet_targets():
    """x:sheet position -> worksheet part, from the workbook and its relationships."""
    workbook = text("xl/workbook.xml")
    rels = text("xl/_rels/workbook.xml.rels")
    ids = re.findall(r'<sheet [^>]*r:id="([^"]+)"', workbook)
    targets = {m.group(1): m.group(2) for m in re.finditer(r'<Relationship Id="([^"]+)"[^>]*Target="([^"]+)"', rels)}
    return ["xl/" + targets[i].lstrip("/").replace("xl/", "", 1) for i in ids]


SHEETS = sheet_targets()
if len(SHEETS) != 3:
    sys.exit("LibreOffice wrote %d sheets" % len(SHEETS))


def drawing_of(sheet_part):
    if rels_of(sheet_part) not in parts:
        return None
    rels = text(rels_of(sheet_part))
    m = re.search(r'Target="\.\./drawings/(drawing\d+\.xml)"', rels)
    return "xl/drawings/" + m.group(1) if m else None


DRAWINGS = [drawing_of(s) for s in SHEETS]
if DRAWINGS[0] is None or DRAWINGS[1] is None or DRAWINGS[2] is not None:
    sys.exit("LibreOffice's drawing parts are not as expected: %r" % DRAWINGS)

# One PNG named by both drawing parts.
media = {}
for d in DRAWINGS[:2]:
    for m in re.finditer(r'Target="\.\./media/([^"]+)"', text(rels_of(d))):
        media.setdefault(d, []).append(m.group(1))
pngs = sorted({name for names in media.values() for name in names if name.endswith(".png")})
if len(pngs) != 1 or pngs[0] != "image1.png":
    # LibreOffice wrote the PNG once per use: point both at image1.png.
    for d in DRAWINGS[:2]:
        rels = re.sub(r'\.\./media/image\d+\.png', "../media/image1.png", text(rels_of(d)))
        put(rels_of(d), rels)
    for name in pngs:
        if name != "image1.png":
            parts.pop("xl/media/" + name)
            order.remove("xl/media/" + name)
    if "xl/media/image1.png" not in parts:
        sys.exit("no xl/media/image1.png")

# The JPEG's crop.
drawing2 = text(DRAWINGS[1])
pics = [m.start() for m in re.finditer(r"<xdr:pic>", drawing2)]
jpeg_rels = [m.group(1) for m in re.finditer(r'Id="([^"]+)"[^>]*Target="\.\./media/[^"]+\.jpe?g"',
                                             text(rels_of(DRAWINGS[1])))]
if len(pics) != 2 or len(jpeg_rels) != 1:
    sys.exit("sheet 2's drawing should show the PNG and the JPEG")
blip = re.search(r'<a:blip r:embed="%s"[^>]*?(/>|>.*?</a:blip>)' % jpeg_rels[0], drawing2, re.S)
rest = drawing2[blip.end():]
rest = re.sub(r'^\s*<a:srcRect[^>]*/>', "", rest)
drawing2 = drawing2[:blip.end()] + '<a:srcRect l="1575" t="4199" r="6299" b="6299"/>' + rest
put(DRAWINGS[1], drawing2)

put("xl/embeddings/oleObject1.bin", bytes(random.getrandbits(8) for _ in range(3000)))
put("xl/embeddings/Presentation1.pptx", INNER)
put("xl/embeddings/oleObject2.bin", bytes(random.getrandbits(8) for _ in range(2000)))
put("xl/embeddings/oleObject3.bin", bytes(random.getrandbits(8) for _ in range(1500)))
put("xl/embeddings/oleObject4.bin", bytes(random.getrandbits(8) for _ in range(1500)))
for i, (label, colour) in enumerate([("X", (250, 200, 200)), ("deck", (200, 250, 200)), ("Y", (200, 200, 250)),
                                     ("bare 1", (250, 250, 200)), ("bare 2", (200, 250, 250))]):
    put("xl/media/preview%d.png" % (i + 1), preview(label, colour))

COL, ROW = 64, 12.8  # pt


def cells(c1, r1, c2, r2):
    """VML style rectangle (pt) and x:Anchor text of whole cells."""
    return (c1 * COL, round(r1 * ROW, 1), (c2 - c1) * COL, round((r2 - r1) * ROW, 1),
            "%d, 0, %d, 0, %d, 0, %d, 0" % (c1, r1, c2, r2))


def vml_shape(number, box, relid, kind="Pict", crop=""):
    x, y, w, h, anchor = cells(*box)
    return ('<v:shape id="_x0000_s%d" type="#_x0000_t75" style="position:absolute;margin-left:%spt;'
            'margin-top:%spt;width:%spt;height:%spt;z-index:%d" filled="t" fillcolor="window [65]" '
            'stroked="t" strokecolor="windowText [64]" o:insetmode="auto"><v:fill color2="window [65]"/>'
            '<v:imagedata o:relid="%s" o:title=""%s/><x:ClientData ObjectType="%s"><x:SizeWithCells/>'
            '<x:Anchor>\n    %s</x:Anchor><x:CF>Pict</x:CF><x:AutoPict/></x:ClientData></v:shape>'
            % (number, x, y, w, h, number % 100, relid, crop, kind, anchor))


COMMENT_SHAPE = ('<v:shape id="_x0000_s2051" type="#_x0000_t202" style="position:absolute;margin-left:300pt;'
                 'margin-top:10pt;width:100pt;height:50pt;z-index:3;visibility:hidden" fillcolor="infoBackground [80]" '
                 'o:insetmode="auto"><v:fill color2="infoBackground [80]"/><v:textbox/><x:ClientData ObjectType="Note">'
                 '<x:MoveWithCells/><x:SizeWithCells/><x:Anchor>\n    5, 15, 0, 10, 7, 15, 4, 4</x:Anchor>'
                 '<x:AutoFill>False</x:AutoFill><x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape>')


def vml(shapes):
    return ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
            'xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" '
            'data="1"/></o:shapelayout><v:shapetype id="_x0000_t75" coordsize="21600,21600" o:spt="75" '
            'o:preferrelative="t" path="m@4@5l@4@11@9@11@9@5xe" filled="f" stroked="f"><v:stroke '
            'joinstyle="miter"/><v:path o:extrusionok="f" gradientshapeok="t" o:connecttype="rect"/><o:lock '
            'v:ext="edit" aspectratio="t"/></v:shapetype>%s</xml>' % shapes)


def ole_block(prog, shape, rid, preview_rid, cells):
    c1, r1, c2, r2 = cells
    return ('<mc:AlternateContent xmlns:mc="%s" xmlns:x14="%s" xmlns:xdr="%s"><mc:Choice Requires="x14">'
            '<oleObject progId="%s" shapeId="%d" r:id="%s"><objectPr defaultSize="0" r:id="%s"><anchor '
            'moveWithCells="1"><from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
            '<xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d'
            '</xdr:row><xdr:rowOff>0</xdr:rowOff></to></anchor></objectPr></oleObject></mc:Choice><mc:Fallback>'
            '<oleObject progId="%s" shapeId="%d" r:id="%s"/></mc:Fallback></mc:AlternateContent>'
            % (MC_NS, X14_NS, XDR_NS, prog, shape, rid, preview_rid, c1, r1, c2, r2, prog, shape, rid))


def hidden_shape(number, cells):
    c1, r1, c2, r2 = cells
    return ('<mc:AlternateContent xmlns:mc="%s"><mc:Choice xmlns:a14="%s" Requires="a14"><xdr:twoCellAnchor '
            'editAs="oneCell"><xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
            '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff>'
            '<xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp macro="" textlink=""><xdr:nvSpPr>'
            '<xdr:cNvPr id="%d" name="Object %d" hidden="1"><a:extLst><a:ext '
            'uri="{63B3BB69-23CF-44E3-9099-C40C66FF867C}"><a14:compatExt spid="_x0000_s%d"/></a:ext></a:extLst>'
            '</xdr:cNvPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr bwMode="auto"><a:xfrm><a:off x="0" y="0"/><a:ext '
            'cx="0" cy="0"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp>'
            '<xdr:clientData/></xdr:twoCellAnchor></mc:Choice><mc:Fallback/></mc:AlternateContent>'
            % (MC_NS, A14_NS, c1, r1, c2, r2, number, number - 1024, number))


def insert_objects(sheet_part, drawing_markup, objects_markup):
    xml = text(sheet_part)
    tail = re.search(r"<(tableParts|extLst)\b|</worksheet>", xml)
    drawing = re.search(r"<drawing [^>]*/>", xml)
    at = drawing.end() if drawing else tail.start()
    put(sheet_part, xml[:at] + drawing_markup + objects_markup + xml[at:])


# Sheet 2: X, the deck and Y, with the deck between them in the stacking order.
S2, S3 = SHEETS[1], SHEETS[2]
X_CELLS, DECK_CELLS, Y_CELLS = (1, 1, 3, 6), (0, 32, 2, 40), (1, 36, 3, 44)
add_rel(S2, "rIdVml", "vmlDrawing", "../drawings/vmlDrawing1.vml")
add_rel(S2, "rIdObjX", "oleObject", "../embeddings/oleObject1.bin")
add_rel(S2, "rIdDeck", "package", "../embeddings/Presentation1.pptx")
add_rel(S2, "rIdObjY", "oleObject", "../embeddings/oleObject2.bin")
for n in range(1, 4):
    add_rel(S2, "rIdPrev%d" % n, "image", "../media/preview%d.png" % n)
    add_rel("xl/drawings/vmlDrawing1.vml", "rId%d" % n, "image", "../media/preview%d.png" % n)
put("xl/drawings/vmlDrawing1.vml", vml(
    vml_shape(1025, X_CELLS, "rId1") + vml_shape(1026, DECK_CELLS, "rId2") + vml_shape(1027, Y_CELLS, "rId3")))
insert_objects(S2, '<legacyDrawing r:id="rIdVml"/>',
               "<oleObjects>" + ole_block("Package", 1025, "rIdObjX", "rIdPrev1", X_CELLS) +
               ole_block("PowerPoint.Show.12", 1026, "rIdDeck", "rIdPrev2", DECK_CELLS) +
               ole_block("Package2", 1027, "rIdObjY", "rIdPrev3", Y_CELLS) + "</oleObjects>")
put(DRAWINGS[1], text(DRAWINGS[1]).replace(
    "</xdr:wsDr>", hidden_shape(1025, X_CELLS) + hidden_shape(1026, DECK_CELLS) +
    hidden_shape(1027, Y_CELLS) + "</xdr:wsDr>"))

# Sheet 3: two objects in the plain form, previews in a VML part of their own.
add_rel(S3, "rIdVml", "vmlDrawing", "../drawings/vmlDrawing2.vml")
add_rel(S3, "rIdObj1", "oleObject", "../embeddings/oleObject3.bin")
add_rel(S3, "rIdObj2", "oleObject", "../embeddings/oleObject4.bin")
add_rel("xl/drawings/vmlDrawing2.vml", "rId1", "image", "../media/preview4.png")
add_rel("xl/drawings/vmlDrawing2.vml", "rId2", "image", "../media/preview5.png")
SHEET3_SHAPES = (vml_shape(2049, (0, 3, 2, 8), "rId1") +
                 vml_shape(2050, (0, 11, 2, 16), "rId2", crop=' cropleft="10000f" croptop="5000f"'))
put("xl/drawings/vmlDrawing2.vml", vml(SHEET3_SHAPES))
insert_objects(S3, '<legacyDrawing r:id="rIdVml"/>',
               '<oleObjects><oleObject progId="Package" shapeId="2049" r:id="rIdObj1"/>'
               '<oleObject progId="Package" shapeId="2050" r:id="rIdObj2"/></oleObjects>')

# Whole cells (rows of 12.8 pt) fall on whole pixels of a 45 dpi render, where an object's
# frame and its picture's outline may round to neighbouring pixel rows: the top margins move
# by half a pixel so that every cell edge lies between pixels.
for part in SHEETS:
    put(part, re.sub(r'(<pageMargins [^>]*top=")([0-9.]+)"',
                     lambda m: '%s%.6f"' % (m.group(1), float(m.group(2)) + 0.8 / 72), text(part)))

types = text("[Content_Types].xml")
for ext, ctype in [("bin", "application/vnd.openxmlformats-officedocument.oleObject"),
                   ("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"),
                   ("pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"),
                   ("png", "image/png")]:
    if 'Extension="%s"' % ext not in types:
        types = re.sub("(<Types[^>]*>)", lambda m: m.group(1) + '<Default Extension="%s" ContentType="%s"/>'
                       % (ext, ctype), types, count=1)
put("[Content_Types].xml", types)


def write(name, edits=None):
    """Writes the package, with the parts that edits maps to new text replaced."""
    edits = edits or {}
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part in order:
            value = edits.get(part, parts[part])
            z.writestr(part, value.encode("utf-8") if isinstance(value, str) else value)


write("objects.xlsx")
write("comment.xlsx", {"xl/drawings/vmlDrawing2.vml": vml(SHEET3_SHAPES + COMMENT_SHAPE)})

# The sheets named rId3, rId1 and rId2, in x:sheet order; other relationships keep their own ids.
workbook = text("xl/workbook.xml")
wb_rels = text("xl/_rels/workbook.xml.rels")
old_ids = re.findall(r'<sheet [^>]*r:id="([^"]+)"', workbook)
new_ids = ["rId3", "rId1", "rId2"]
for i, old in enumerate(old_ids):
    workbook = workbook.replace('r:id="%s"' % old, 'r:id="@%d"' % i)
    wb_rels = wb_rels.replace('Id="%s"' % old, 'Id="@%d"' % i)
for i, new in enumerate(new_ids):
    if 'Id="%s"' % new in wb_rels:
        wb_rels = wb_rels.replace('Id="%s"' % new, 'Id="%sx"' % new)
        workbook = workbook.replace('r:id="%s"' % new, 'r:id="%sx"' % new)
for i, new in enumerate(new_ids):
    workbook = workbook.replace('r:id="@%d"' % i, 'r:id="%s"' % new)
    wb_rels = wb_rels.replace('Id="@%d"' % i, 'Id="%s"' % new)
write("sheet_order.xlsx", {"xl/workbook.xml": workbook, "xl/_rels/workbook.xml.rels": wb_rels})


def without_vml(sheet_part):
    return re.sub(r'<Relationship Id="rIdVml"[^>]*/>', "", text(rels_of(sheet_part)))


write("no_vml.xlsx", {rels_of(S2): without_vml(S2), rels_of(S3): without_vml(S3)})
write("lost_shape.xlsx", {S3: text(S3).replace('shapeId="2049"', 'shapeId="9999"'),
                          "xl/drawings/vmlDrawing1.vml": text("xl/drawings/vmlDrawing1.vml").replace(
                              '<v:imagedata o:relid="rId1" o:title=""/>', '<v:imagedata o:title=""/>')})
write("shared_preview.xlsx", {"xl/drawings/_rels/vmlDrawing1.vml.rels": text(
    "xl/drawings/_rels/vmlDrawing1.vml.rels").replace("../media/preview1.png", "../media/image1.png")})
write("acrobat.xlsx", {S2: text(S2).replace('progId="Package" shapeId="1025"',
                                             'progId="Acrobat Document" shapeId="1025"')})
