#!/usr/bin/python3
"""Makes the presentation fixtures of the slide reader tests: make_fixtures.py OUTDIR

deck.pptx        LibreOffice (headless, own profile) converts deck.fodp, written here:
                 slide 1: a picture (A) at 1 x 0.5 in, 2 x 1 in; a cropped picture (B);
                          a group of A and C; a shape filled with C, tiled.
                 slide 2: background picture D (stretched), an embedded spreadsheet and an
                          embedded presentation.
                 master:  picture B at 20 cm x 15 cm, 2.54 x 1.27 cm.
                 A, C are stored uncompressed so that re-encoding at the same size is smaller.
placeholder.pptx deck.pptx with two placeholder pictures on slide 2 (p:ph type pic, idx 13
                 and 14, no own transform) and, on slide 2's layout, a picture placeholder
                 idx 13 at (1 in, 1 in), 2 x 1.5 in whose non-visual properties carry an
                 a:extLst (an a:ext before the transform's).
objects.pptx     deck.pptx whose slide 2 holds a table frame, the embedded presentation in
                 the 2010 alternate-content form (oleObj in mc:Choice and mc:Fallback), a
                 "Package" object and an Acrobat object, with a legacy VML drawing giving
                 the previews: the presentation's preview is picture A (also a picture on
                 slide 1) with a VML crop, the other two share one EMF preview.
notes.pptx       deck.pptx plus a notes slide of slide 1 that shows picture B.
"""
import base64
import io
import os
import re
import subprocess
import sys
import tempfile
import zipfile

from PIL import Image

out = sys.argv[1]


def png(w, h, seed, level):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 7 + seed) % 256, (y * 5 + seed) % 256, (x * y // 8 + seed) % 256)
                for y in range(h) for x in range(w)])
    b = io.BytesIO()
    im.save(b, "PNG", compress_level=level)
    return base64.b64encode(b.getvalue()).decode()


A = png(200, 100, 1, 0)
B = png(120, 90, 2, 9)
C = png(160, 160, 3, 0)
D = png(80, 60, 4, 9)

NS = '''xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'''

FODP = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document {NS} office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:styles>
 <draw:fill-image draw:name="TileImg"><office:binary-data>{C}</office:binary-data></draw:fill-image>
 <draw:fill-image draw:name="BgImg"><office:binary-data>{D}</office:binary-data></draw:fill-image>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="25.4cm" fo:page-height="19.05cm"/></style:page-layout>
 <style:style style:name="dp2" style:family="drawing-page"><style:drawing-page-properties draw:fill="bitmap" draw:fill-image-name="BgImg" style:repeat="stretch"/></style:style>
 <style:style style:name="gr1" style:family="graphic"><style:graphic-properties fo:clip="rect(0.5cm, 1cm, 0.25cm, 2cm)"/></style:style>
 <style:style style:name="gr2" style:family="graphic"><style:graphic-properties draw:fill="bitmap" draw:fill-image-name="TileImg" style:repeat="repeat" draw:stroke="none"/></style:style>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Default" style:page-layout-name="PM1">
  <draw:frame svg:x="20cm" svg:y="15cm" svg:width="2.54cm" svg:height="1.27cm"><draw:image><office:binary-data>{B}</office:binary-data></draw:image></draw:frame>
 </style:master-page>
</office:master-styles>
<office:body><office:presentation>
 <draw:page draw:name="page1" draw:master-page-name="Default">
  <draw:frame svg:x="2.54cm" svg:y="1.27cm" svg:width="5.08cm" svg:height="2.54cm"><draw:image><office:binary-data>{A}</office:binary-data></draw:image></draw:frame>
  <draw:frame draw:style-name="gr1" svg:x="10cm" svg:y="1cm" svg:width="4cm" svg:height="3cm"><draw:image><office:binary-data>{B}</office:binary-data></draw:image></draw:frame>
  <draw:g>
   <draw:frame svg:x="2cm" svg:y="8cm" svg:width="4cm" svg:height="2cm"><draw:image><office:binary-data>{A}</office:binary-data></draw:image></draw:frame>
   <draw:frame svg:x="7cm" svg:y="9cm" svg:width="3cm" svg:height="3cm"><draw:image><office:binary-data>{C}</office:binary-data></draw:image></draw:frame>
  </draw:g>
  <draw:custom-shape draw:style-name="gr2" svg:x="12cm" svg:y="8cm" svg:width="6cm" svg:height="4cm"><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="rectangle"/></draw:custom-shape>
 </draw:page>
 <draw:page draw:name="page2" draw:style-name="dp2" draw:master-page-name="Default">
  <draw:frame svg:x="2cm" svg:y="2cm" svg:width="8cm" svg:height="5cm"><draw:object><office:document office:mimetype="application/vnd.oasis.opendocument.spreadsheet" office:version="1.2"><office:body><office:spreadsheet><table:table table:name="S"><table:table-row><table:table-cell office:value-type="float" office:value="42"><text:p>42</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document></draw:object></draw:frame>
  <draw:frame svg:x="12cm" svg:y="2cm" svg:width="8cm" svg:height="6cm"><draw:object><office:document office:mimetype="application/vnd.oasis.opendocument.presentation" office:version="1.2"><office:body><office:presentation><draw:page draw:name="p"><draw:frame svg:x="1cm" svg:y="1cm" svg:width="4cm" svg:height="3cm"><draw:image><office:binary-data>{D}</office:binary-data></draw:image></draw:frame></draw:page></office:presentation></office:body></office:document></draw:object></draw:frame>
 </draw:page>
</office:presentation></office:body>
</office:document>
'''

with open(os.path.join(out, "deck.fodp"), "w") as f:
    f.write(FODP)
with tempfile.TemporaryDirectory(prefix="svtr-lo-") as profile:
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--convert-to", "pptx", "--outdir", out, os.path.join(out, "deck.fodp")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
deck = os.path.join(out, "deck.pptx")
if not os.path.exists(deck):
    sys.exit("LibreOffice wrote no deck.pptx")

with zipfile.ZipFile(deck) as z:
    PARTS = {name: z.read(name) for name in z.namelist()}
    ORDER = z.namelist()


def text(name):
    return PARTS[name].decode("utf-8")


def rel_target(rels, rid):
    return re.search(r'Id="%s"[^>]*Target="([^"]*)"' % rid, rels).group(1)


def find_rid(rels, target):
    return re.search(r'Id="(rId\d+)"[^>]*Target="%s"' % re.escape(target), rels).group(1)


def write(name, changes, extra=()):
    parts = dict(PARTS)
    parts.update(changes)
    names = list(ORDER) + [n for n, _ in extra]
    parts.update(dict(extra))
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED) as z:
        for n in names:
            data = parts[n]
            z.writestr(n, data if isinstance(data, bytes) else data.encode("utf-8"))


def add_rels(rels, items):
    extra = "".join('<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/%s" Target="%s"/>'
                    % item for item in items)
    return rels.replace("</Relationships>", extra + "</Relationships>")


def add_to_tree(slide, xml):
    return slide.replace("</p:spTree>", xml + "</p:spTree>")


slide1_rels = text("ppt/slides/_rels/slide1.xml.rels")
slide2_rels = text("ppt/slides/_rels/slide2.xml.rels")
# Picture names as the slides see them.
IMG_A = rel_target(slide1_rels, "rId1")        # ../media/imageN.png of A
IMG_D = rel_target(slide2_rels, "rId1")        # the background
layout2 = re.search(r'Target="\.\./slideLayouts/(slideLayout\d+\.xml)"', slide2_rels).group(1)

# --- placeholder.pptx
PH_PIC = ('<p:pic><p:nvPicPr><p:cNvPr id="%d" name="ph"/><p:cNvPicPr/><p:nvPr><p:ph type="pic" idx="%s"/></p:nvPr>'
          '</p:nvPicPr><p:blipFill><a:blip r:embed="%s"/>%s<a:stretch><a:fillRect/></a:stretch></p:blipFill>'
          '<p:spPr/></p:pic>')
slide2 = add_to_tree(text("ppt/slides/slide2.xml"),
                     PH_PIC % (60, "13", "rId20", '<a:srcRect l="10000" r="20000"/>') +
                     PH_PIC % (61, "14", "rId1", ""))
layout_name = "ppt/slideLayouts/" + layout2
LAYOUT_SP = ('<p:sp><p:nvSpPr><p:cNvPr id="20" name="Title"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr>'
             '<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm></p:spPr></p:sp>'
             '<p:sp><p:nvSpPr><p:cNvPr id="21" name="Picture"><a:extLst><a:ext uri="{00000000-0000-0000-0000-000000000001}"/></a:extLst></p:cNvPr>'
             '<p:cNvSpPr/><p:nvPr><p:ph type="pic" idx="13"/></p:nvPr></p:nvSpPr>'
             '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="1828800" cy="1371600"/></a:xfrm></p:spPr></p:sp>')
write("placeholder.pptx", {
    "ppt/slides/slide2.xml": slide2,
    "ppt/slides/_rels/slide2.xml.rels": add_rels(slide2_rels, [("rId20", "image", IMG_A)]),
    layout_name: add_to_tree(text(layout_name), LAYOUT_SP),
})

# --- objects.pptx
TABLE = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="70" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>'
         '<p:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></p:xfrm><a:graphic>'
         '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblGrid><a:gridCol w="914400"/></a:tblGrid>'
         '<a:tr h="914400"><a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>')
OLE_PIC = ('<p:pic><p:nvPicPr><p:cNvPr id="0" name=""/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="%s"/>'
           '<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm>'
           '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def frame(fid, name, x, y, cx, cy, body, locks=""):
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="%d" name="%s"/><p:cNvGraphicFramePr>%s</p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>'
            '<p:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></p:xfrm><a:graphic>'
            '<a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole">%s</a:graphicData></a:graphic></p:graphicFrame>'
            % (fid, name, locks, x, y, cx, cy, body))


SHOW = (frame(71, "Presentation", 914400, 457200, 2743200, 1828800,
              '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
              '<mc:Choice xmlns:v="urn:schemas-microsoft-com:vml" Requires="v">'
              '<p:oleObj spid="_x0000_s2050" name="Presentation" r:id="rId21" imgW="100" imgH="100" progId="PowerPoint.Show.12"><p:embed/></p:oleObj></mc:Choice>'
              '<mc:Fallback><p:oleObj name="Presentation" r:id="rId21" imgW="100" imgH="100" progId="PowerPoint.Show.12"><p:embed/>'
              + OLE_PIC % ("rId22", 914400, 457200, 2743200, 1828800) +
              '</p:oleObj></mc:Fallback></mc:AlternateContent>',
              '<a:graphicFrameLocks noChangeAspect="0"/>')
        + frame(72, "Package", 4572000, 457200, 914400, 914400,
                '<p:oleObj spid="_x0000_s2051" name="Package" r:id="rId23" progId="Package"><p:embed/></p:oleObj>')
        + frame(73, "Acrobat", 4572000, 2743200, 914400, 914400,
                '<p:oleObj spid="_x0000_s2052" name="PDF" r:id="rId24" progId="AcroExch.Document.DC"><p:embed/></p:oleObj>'))
slide2_objects = text("ppt/slides/slide2.xml")
slide2_objects = re.sub(r"<p:graphicFrame>.*</p:graphicFrame>", lambda m: TABLE + SHOW, slide2_objects, flags=re.S)
EMF_PREVIEW = re.search(r'Target="(\.\./media/image\d+\.emf)"', slide2_rels).group(1)
SHAPE = ('<v:shape id="%s" type="#_x0000_t75" style="position:absolute;left:0;top:0;width:100pt;height:100pt">'
         '<v:imagedata o:relid="%s" o:title=""%s/></v:shape>')
VML = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
       'xmlns:p="urn:schemas-microsoft-com:office:powerpoint">'
       '<v:shapetype id="_x0000_t75" coordsize="21600,21600" o:spt="75" path="m@4@5l@4@11@9@11@9@5xe"/>'
       + SHAPE % ("_x0000_s2050", "rId1", ' croptop="6554f" cropright="13107f"')
       + SHAPE % ("_x0000_s2051", "rId2", "")
       + SHAPE % ("_x0000_s2052", "rId2", "") + "</xml>")
VML_RELS = ('<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="%s"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="%s"/>'
            '</Relationships>' % (IMG_A, EMF_PREVIEW))
types = text("[Content_Types].xml").replace(
    "</Types>", '<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'
                '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/></Types>')
pptx_target = re.search(r'Target="(\.\./embeddings/[^"]*\.pptx)"', slide2_rels).group(1)
write("objects.pptx", {
    "[Content_Types].xml": types,
    "ppt/slides/slide2.xml": slide2_objects,
    "ppt/slides/_rels/slide2.xml.rels": add_rels(slide2_rels, [
        ("rId20", "vmlDrawing", "../drawings/vmlDrawing1.vml"),
        ("rId21", "package", pptx_target),
        ("rId22", "image", EMF_PREVIEW),
        ("rId23", "oleObject", "../embeddings/oleObject3.bin"),
        ("rId24", "oleObject", "../embeddings/oleObject4.bin")]),
}, extra=[("ppt/drawings/vmlDrawing1.vml", VML), ("ppt/drawings/_rels/vmlDrawing1.vml.rels", VML_RELS),
          ("ppt/embeddings/oleObject3.bin", b"\xd0\xcf\x11\xe0package"),
          ("ppt/embeddings/oleObject4.bin", b"\xd0\xcf\x11\xe0acrobat")])

# --- notes.pptx
IMG_B = rel_target(slide1_rels, "rId2")
NOTES = ('<?xml version="1.0" encoding="UTF-8"?>\n<p:notes xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
         'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
         'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><p:cSld><p:spTree>'
         '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
         + OLE_PIC % ("rId1", 0, 0, 9144000, 6858000) + '</p:spTree></p:cSld></p:notes>')
NOTES_RELS = ('<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
              '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="%s"/>'
              '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="../slides/slide1.xml"/>'
              '</Relationships>' % IMG_B)
notes_types = text("[Content_Types].xml").replace(
    "</Types>", '<Override PartName="/ppt/notesSlides/notesSlide1.xml" '
                'ContentType="application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml"/></Types>')
write("notes.pptx", {
    "[Content_Types].xml": notes_types,
    "ppt/slides/_rels/slide1.xml.rels": add_rels(slide1_rels, [("rId30", "notesSlide", "../notesSlides/notesSlide1.xml")]),
}, extra=[("ppt/notesSlides/notesSlide1.xml", NOTES), ("ppt/notesSlides/_rels/notesSlide1.xml.rels", NOTES_RELS)])
