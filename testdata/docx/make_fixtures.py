#!/usr/bin/python3
"""Makes the Word packages of the docx handler's tests.

    make_fixtures.py OUTDIR

Writes OpenDocument text files (.odt) with zipfile and has LibreOffice (headless, own
profile) convert them with the "MS Word 2007 XML" filter, then edits what LibreOffice cannot
express:
  pictures.docx  a 1600x1200 smooth photo-like PNG shown twice (inline, and anchored to its
                 paragraph with text wrapping around it), a 1200x900 JPEG cropped by fo:clip
                 (1 cm top, 2 cm right, 1.5 cm bottom, 0.5 cm left of its 31.75 x 23.81 cm),
                 and an embedded Calc object whose ProgID is then changed to one no program
                 knows, so that renderers show its preview and not its payload; beside
                 it an embedded Impress object whose one slide shows a 1600x1200 photo-like
                 PNG (LibreOffice writes it as a .pptx payload, ProgID PowerPoint.Show.12).
  floating.docx  the Calc object anchored to its paragraph with text wrapping around it (a
                 w:object whose VML shape is absolutely positioned, with a w10:wrap), its
                 preview cropped by cropleft="6000f" and cropbottom="7%".
  objects.docx   floating.docx's object edited by hand into the cases of the object reader,
                 one per paragraph, with objects.cases saying what flattening must leave.
  frame.docx     a text frame (of the "Frame" style) holding a paragraph with a 1200x900
                 photo-like PNG; LibreOffice writes the picture as a drawing of its own
                 after the frame's drawing, with a VML copy inside the frame's fallback.
The random seed is fixed, so a rerun gives the same pixels."""
import io
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from PIL import Image, ImageFilter

out = sys.argv[1]
random.seed(11)

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
      'office:version="1.2"')


def photo(width, height):
    noise = Image.effect_noise((width // 8, height // 8), 60).convert("L")
    base = Image.merge("RGB", (noise, noise.rotate(90), noise.transpose(Image.FLIP_LEFT_RIGHT)))
    base = base.resize((width, height), Image.BICUBIC).filter(ImageFilter.GaussianBlur(3))
    gradient = Image.linear_gradient("L").resize((width, height))
    return Image.merge("RGB", (base.getchannel(0), gradient, base.getchannel(2)))


def encoded(image, fmt, **options):
    data = io.BytesIO()
    image.save(data, fmt, **options)
    return data.getvalue()


def content(styles, body):
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s>'
            '<office:automatic-styles>%s</office:automatic-styles>'
            '<office:body><office:text>%s</office:text></office:body></office:document-content>' % (NS, styles, body))


def manifest(entries):
    rows = "".join('<manifest:file-entry manifest:full-path="%s" manifest:media-type="%s"/>' % e for e in entries)
    return ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest %s>%s</manifest:manifest>' % (NS, rows))


def write_odt(path, mimetype, files, entries):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), mimetype, compress_type=zipfile.ZIP_STORED)
        for name, data in files:
            z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("META-INF/manifest.xml", manifest(entries), compress_type=zipfile.ZIP_DEFLATED)


def convert(sources):
    with tempfile.TemporaryDirectory(prefix="svtr-lo-") as profile:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", 'docx:MS Word 2007 XML', "--outdir", out] + sources,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    for source in sources:
        os.remove(source)
        result = os.path.splitext(source)[0] + ".docx"
        if not os.path.exists(result):
            sys.exit("LibreOffice wrote no " + result)


def rewrite(path, edit):
    temp = path + ".tmp"
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info.filename)
            changed = edit(info.filename, data)
            target.writestr(info, data if changed is None else changed)
    os.replace(temp, path)


TEXT_MIME = "application/vnd.oasis.opendocument.text"
CALC_MIME = "application/vnd.oasis.opendocument.spreadsheet"
IMPRESS_MIME = "application/vnd.oasis.opendocument.presentation"
big = encoded(photo(1600, 1200), "PNG")
jpeg = encoded(photo(1200, 900), "JPEG", quality=95)
framed = encoded(photo(1200, 900), "PNG")
preview = encoded(photo(320, 120), "PNG")
slide_photo = encoded(photo(1600, 1200), "PNG")
slide_preview = encoded(photo(320, 240), "PNG")

STYLES = ('<style:style style:name="fr1" style:family="graphic"><style:graphic-properties '
          'style:wrap="none" style:vertical-pos="top" style:horizontal-pos="center"/></style:style>'
          '<style:style style:name="fr2" style:family="graphic"><style:graphic-properties '
          'style:wrap="parallel" style:vertical-pos="top" style:vertical-rel="paragraph" '
          'style:horizontal-pos="right" style:horizontal-rel="paragraph"/></style:style>'
          '<style:style style:name="fr3" style:family="graphic"><style:graphic-properties '
          'fo:clip="rect(1cm, 2cm, 1.5cm, 0.5cm)" style:wrap="none"/></style:style>')
FLOAT_STYLES = ('<style:style style:name="fr1" style:family="graphic"><style:graphic-properties '
                'style:wrap="parallel" style:vertical-pos="top" style:vertical-rel="paragraph" '
                'style:horizontal-pos="left" style:horizontal-rel="paragraph"/></style:style>')


def image_frame(name, style, anchor, width, height, href):
    return ('<draw:frame draw:name="%s" draw:style-name="%s" text:anchor-type="%s" svg:width="%s" '
            'svg:height="%s"><draw:image xlink:href="%s" xlink:type="simple" xlink:show="embed" '
            'xlink:actuate="onLoad"/></draw:frame>' % (name, style, anchor, width, height, href))


CALC = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:body><office:spreadsheet>'
        '<table:table table:name="Sheet1"><table:table-row><table:table-cell office:value-type="float" '
        'office:value="1"><text:p>1</text:p></table:table-cell><table:table-cell office:value-type="float" '
        'office:value="2"><text:p>2</text:p></table:table-cell></table:table-row></table:table>'
        '</office:spreadsheet></office:body></office:document-content>' % NS)
IMPRESS = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:body><office:presentation>'
           '<draw:page draw:name="page1"><draw:frame svg:width="24cm" svg:height="18cm" svg:x="2cm" svg:y="0.5cm">'
           '<draw:image xlink:href="Pictures/slide.png" xlink:type="simple" xlink:show="embed" '
           'xlink:actuate="onLoad"/></draw:frame></draw:page></office:presentation></office:body>'
           '</office:document-content>' % NS)

body = ('<text:p>Pictures of a Word package: the same photo inline '
        + image_frame("inline", "fr1", "as-char", "8cm", "6cm", "Pictures/big.png") + ' and beside the text.</text:p>'
        '<text:p>' + image_frame("wrapped", "fr2", "paragraph", "6cm", "4.5cm", "Pictures/big.png")
        + 'This paragraph flows around the anchored copy of the photo. ' * 6 + '</text:p>'
        '<text:p>' + image_frame("cropped", "fr3", "as-char", "9cm", "6cm", "Pictures/photo.jpg") + '</text:p>'
        '<text:p><draw:frame draw:name="calc" draw:style-name="fr1" text:anchor-type="as-char" svg:width="8cm" '
        'svg:height="3cm"><draw:object xlink:href="./Object 1" xlink:type="simple" xlink:show="embed" '
        'xlink:actuate="onLoad"/><draw:image xlink:href="./ObjectReplacements/Object 1" xlink:type="simple" '
        'xlink:show="embed" xlink:actuate="onLoad"/></draw:frame></text:p>'
        '<text:p><draw:frame draw:name="impress" draw:style-name="fr1" text:anchor-type="as-char" '
        'svg:width="8cm" svg:height="6cm"><draw:object xlink:href="./Object 2" xlink:type="simple" '
        'xlink:show="embed" xlink:actuate="onLoad"/><draw:image xlink:href="./ObjectReplacements/Object 2" '
        'xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame></text:p>')
source = os.path.join(out, "pictures.odt")
write_odt(source, TEXT_MIME,
          [("content.xml", content(STYLES, body)), ("Pictures/big.png", big), ("Pictures/photo.jpg", jpeg),
           ("Object 1/content.xml", CALC),
           ("ObjectReplacements/Object 1", preview), ("Object 2/content.xml", IMPRESS),
           ("Object 2/Pictures/slide.png", slide_photo), ("ObjectReplacements/Object 2", slide_preview)],
          [("/", TEXT_MIME), ("content.xml", "text/xml"), ("Pictures/big.png", "image/png"),
           ("Pictures/photo.jpg", "image/jpeg"), ("Object 1/", CALC_MIME), ("Object 1/content.xml", "text/xml"),
           ("ObjectReplacements/Object 1", "image/png"), ("Object 2/", IMPRESS_MIME),
           ("Object 2/content.xml", "text/xml"), ("Object 2/Pictures/slide.png", "image/png"),
           ("ObjectReplacements/Object 2", "image/png")])

float_body = ('<text:p><draw:frame draw:name="calc" draw:style-name="fr1" text:anchor-type="paragraph" '
              'svg:width="8cm" svg:height="3cm"><draw:object xlink:href="./Object 1" xlink:type="simple" '
              'xlink:show="embed" xlink:actuate="onLoad"/><draw:image xlink:href="./ObjectReplacements/Object 1" '
              'xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>'
              + 'This paragraph flows around the anchored spreadsheet. ' * 8 + '</text:p>')
float_source = os.path.join(out, "floating.odt")
write_odt(float_source, TEXT_MIME,
          [("content.xml", content(FLOAT_STYLES, float_body)), ("Object 1/content.xml", CALC),
           ("ObjectReplacements/Object 1", preview)],
          [("/", TEXT_MIME), ("content.xml", "text/xml"), ("Object 1/", CALC_MIME),
           ("Object 1/content.xml", "text/xml"), ("ObjectReplacements/Object 1", "image/png")])

FRAME_STYLES = ('<style:style style:name="fr1" style:family="graphic" style:parent-style-name="Frame">'
                '<style:graphic-properties '
                'style:wrap="none" style:vertical-pos="top" style:vertical-rel="paragraph" '
                'style:horizontal-pos="center" style:horizontal-rel="paragraph" fo:border="0.5pt solid #000000"/>'
                '</style:style><style:style style:name="fr2" style:family="graphic"><style:graphic-properties '
                'style:wrap="none"/></style:style>')
frame_body = ('<text:p>A text frame with a picture.<draw:frame draw:name="box" draw:style-name="fr1" '
              'text:anchor-type="paragraph" svg:width="10cm" svg:height="9cm"><draw:text-box>'
              '<text:p>In the frame:</text:p><text:p>'
              + image_frame("framed", "fr2", "as-char", "8cm", "6cm", "Pictures/framed.png")
              + '</text:p></draw:text-box></draw:frame></text:p>')
frame_source = os.path.join(out, "frame.odt")
write_odt(frame_source, TEXT_MIME,
          [("content.xml", content(FRAME_STYLES, frame_body)), ("Pictures/framed.png", framed)],
          [("/", TEXT_MIME), ("content.xml", "text/xml"), ("Pictures/framed.png", "image/png")])

convert([source, frame_source, float_source])


def unknown_progid(name, data):
    """The spreadsheet objects' ProgID becomes one no program knows; the presentation keeps its own."""
    if name != "word/document.xml":
        return None
    text = data.decode("utf-8")
    text, count = re.subn(r'ProgID="Excel\.Sheet\.12"', 'ProgID="Sveltra.Unknown.1"', text)
    if count != 1:
        sys.exit("expected one spreadsheet object, found %d" % count)
    return text.encode("utf-8")


def cropped_preview(name, data):
    """The floating object's preview is cropped in both VML forms: 65536ths and percent."""
    edited = unknown_progid(name, data)
    if edited is None:
        return None
    text, count = re.subn(r'<v:imagedata ', '<v:imagedata cropleft="6000f" cropbottom="7%" ', edited.decode("utf-8"))
    if count != 1:
        sys.exit("expected one preview, found %d" % count)
    return text.encode("utf-8")


# objects.docx: the floating Calc object of floating.docx edited by hand into one case of the
# object reader per paragraph. Each case: name, element kind, o:OLEObject attributes (None:
# no o:OLEObject), v:shape style, wrap type (None: no w10:wrap), extra v:imagedata attributes,
# whether the picture is there twice, and what flattening must leave (tokens the end-to-end
# test checks: kept=KIND, untouched=KIND, drawing=inline|anchor and the attributes of the new
# picture, rel-gone=ID / rel-kept=ID for the case's own relationship).
FLOAT = "position:absolute;margin-top:0pt;width:226.75pt;height:85.05pt;"
CASES = [
    ("pict z -3, no wrap", "pict", 'ProgID="Sveltra.Unknown.1" DrawAspect="Content"', "margin-left:0pt;" + FLOAT + "z-index:-3", None,
     "", False, "drawing=anchor relativeHeight=1028 behindDoc=1 posH=0 rel-gone"),
    ("pict z 5, wrap square", "pict", 'ProgID="Sveltra.Unknown.1"', FLOAT + "z-index:5", "square", "", False,
     "kept=pict rel-kept"),
    ("pict z -7, wrap none", "pict", 'ProgID="Sveltra.Unknown.1"', FLOAT + "z-index:-7", "none", "", False,
     "drawing=anchor relativeHeight=1024 behindDoc=1 rel-gone"),
    ("linked pict", "pict", 'Type="Link" ProgID="Excel.Sheet.12" LINKED', "margin-left:72pt;" + FLOAT + "z-index:2",
     None, "", False, "drawing=anchor relativeHeight=2 behindDoc=0 posH=914400 rel-gone"),
    ("icon", "object", 'ProgID="Sveltra.Unknown.1" DrawAspect="Icon"', "width:54pt;height:40pt", None, "", False,
     "kept=object rel-kept"),
    ("Package", "object", 'ProgID="Package" DrawAspect="Content"', "width:54pt;height:40pt", None, "", False,
     "kept=object rel-kept"),
    ("package", "object", 'ProgID="package" DrawAspect="Content"', "width:2in;height:1in", None,
     'cropleft="6554f" croptop="10%"', False, "drawing=inline cx=1828800 cy=914400 l=10001 t=10000 rel-gone"),
    ("no o:OLEObject", "object", None, "width:54pt;height:40pt", None, "", False, "untouched=object"),
    ("two pictures", "object", 'ProgID="Sveltra.Unknown.1"', "width:54pt;height:40pt", None, "", True,
     "untouched=object rel-kept"),
]


def objects_docx(source, target):
    with zipfile.ZipFile(source) as z:
        document = z.read("word/document.xml").decode("utf-8")
        rels = z.read("word/_rels/document.xml.rels").decode("utf-8")
    element = re.search(r"<w:object .*?</w:object>", document, re.S).group(0)
    run = re.search(r"<w:r>(?:(?!<w:r>).)*?" + re.escape(element) + r".*?</w:r>", document, re.S).group(0)
    paragraph = re.search(r"<w:p>(?:(?!<w:p>).)*?" + re.escape(run) + r".*?</w:p>", document, re.S).group(0)
    preview = re.search(r'<v:imagedata [^>]*/>', element).group(0)
    ole = re.search(r"<o:OLEObject [^>]*/>", element).group(0)
    paragraphs, new_rels, lines = [], [], []
    for i, (name, kind, attributes, style, wrap, crop, twice, expected) in enumerate(CASES):
        rid = "rId%d" % (100 + i)
        linked = attributes is not None and "LINKED" in attributes
        if linked:
            new_rels.append('<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                            'relationships/oleObject" Target="file:///C:/linked.xlsx" TargetMode="External"/>' % rid)
            attributes = attributes.replace(" LINKED", "")
        else:
            new_rels.append('<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                            'relationships/package" Target="embeddings/oleObject1.xlsx"/>' % rid)
        edited = element
        edited = re.sub(r'(<v:shape [^>]*?)style="[^"]*"', r'\1style="%s"' % style, edited)
        edited = re.sub(r"<w10:wrap [^>]*/>", "", edited)
        if wrap is not None:
            edited = edited.replace("</v:shape>", '<w10:wrap type="%s"/></v:shape>' % wrap)
        picture = preview.replace("<v:imagedata ", "<v:imagedata %s " % crop) if crop else preview
        edited = edited.replace(preview, picture + (picture if twice else ""))
        edited = edited.replace(ole, "" if attributes is None else
                                '<o:OLEObject %s ShapeID="s%d" ObjectID="_%d" r:id="%s"/>' % (attributes, i, 100 + i, rid))
        if kind == "pict":
            edited = re.sub(r"^<w:object [^>]*>", "<w:pict>", edited)
            edited = edited[:-len("</w:object>")] + "</w:pict>"
        paragraphs.append(paragraph.replace(run, run.replace(element, edited)))
        tokens = [t + "=" + rid if t in ("rel-gone", "rel-kept") else t for t in expected.split()]
        lines.append("%s\t%s" % (name, " ".join(tokens)))
    document = document.replace(paragraph, "".join(paragraphs))
    rels = rels.replace("</Relationships>", "".join(new_rels) + "</Relationships>")
    with zipfile.ZipFile(source) as z, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as t:
        for info in z.infolist():
            data = z.read(info.filename)
            if info.filename == "word/document.xml":
                data = document.encode("utf-8")
            elif info.filename == "word/_rels/document.xml.rels":
                data = rels.encode("utf-8")
            t.writestr(info, data)
    with open(os.path.splitext(target)[0] + ".cases", "w") as f:
        f.write("\n".join(lines) + "\n")


rewrite(os.path.join(out, "pictures.docx"), unknown_progid)
objects_docx(os.path.join(out, "floating.docx"), os.path.join(out, "objects.docx"))
rewrite(os.path.join(out, "floating.docx"), cropped_preview)
