#!/usr/bin/python3
"""Makes the presentation decks of the package driver's tests.

    w_make_decks.py OUTDIR

Writes, by LibreOffice (headless, own profile) from flat ODF with the pictures inline, and
then edited with zipfile where LibreOffice cannot express a case:
  pictures.pptx  three 25.4 x 19.05 cm slides: a 1600x1200 smooth photo-like PNG shown at
                 8 x 6 cm; the same PNG again at 6 x 4.5 cm beside a 1200x900 JPEG whose
                 a:srcRect cuts 10 % left, 5 % top, 20 % right, 10 % bottom; a 40x30 PNG.
  nested.pptx    one slide with a text box and an OLE frame whose payload part is
                 pictures.pptx (ppt/embeddings/inner.pptx, progId PowerPoint.Show.12).
The random seed is fixed, so a rerun gives the same pixels."""
import base64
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
random.seed(7)


def photo(width, height):
    noise = Image.effect_noise((width // 8, height // 8), 60).convert("L")
    base = Image.merge("RGB", (noise, noise.rotate(90, expand=False), noise.transpose(Image.FLIP_LEFT_RIGHT)))
    base = base.resize((width, height), Image.BICUBIC).filter(ImageFilter.GaussianBlur(3))
    gradient = Image.linear_gradient("L").resize((width, height))
    return Image.merge("RGB", (base.getchannel(0), gradient, base.getchannel(2)))


def encoded(image, fmt, **options):
    data = io.BytesIO()
    image.save(data, fmt, **options)
    return base64.b64encode(data.getvalue()).decode("ascii")


def frame(x, y, w, h, data):
    return ('<draw:frame svg:x="%scm" svg:y="%scm" svg:width="%scm" svg:height="%scm">'
            '<draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame>' % (x, y, w, h, data))


def fodp(pages):
    body = "".join('<draw:page draw:name="page%d" draw:master-page-name="Default">%s</draw:page>' % (i + 1, p)
                   for i, p in enumerate(pages))
    return """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1">
   <style:page-layout-properties fo:page-width="25.4cm" fo:page-height="19.05cm"/>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Default" style:page-layout-name="PM1"/>
 </office:master-styles>
 <office:body><office:presentation>%s</office:presentation></office:body>
</office:document>
""" % body


def convert(name, pages):
    source = os.path.join(out, name + ".fodp")
    with open(source, "w") as f:
        f.write(fodp(pages))
    with tempfile.TemporaryDirectory(prefix="svtr-lo-") as profile:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "pptx", "--outdir", out, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    os.remove(source)
    result = os.path.join(out, name + ".pptx")
    if not os.path.exists(result):
        sys.exit("LibreOffice wrote no " + name + ".pptx")
    return result


def rewrite(path, edit):
    """Rewrites the package, passing every entry's (name, bytes) through edit; edit may
    return None to keep the entry and can add entries through the returned extra list."""
    temp = path + ".tmp"
    extra = []
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info.filename)
            changed = edit(info.filename, data, extra)
            target.writestr(info.filename, data if changed is None else changed)
        for name, data in extra:
            target.writestr(name, data)
    os.replace(temp, path)


big = encoded(photo(1600, 1200), "PNG")
jpeg = encoded(photo(1200, 900), "JPEG", quality=95)
small = encoded(photo(40, 30), "PNG")
pictures = convert("pictures", [
    frame(2, 2, 8, 6, big),
    frame(1, 1, 6, 4.5, big) + frame(9, 4, 12, 9, jpeg),
    frame(3, 3, 4, 3, small),
])


def crop_second_slide(name, data, extra):
    if name != "ppt/slides/slide2.xml":
        return None
    text = data.decode("utf-8")
    # The JPEG is the slide's second picture; its fill gets a crop.
    pics = [m.start() for m in re.finditer("<p:pic>", text)]
    if len(pics) != 2:
        sys.exit("slide 2 should hold two pictures")
    start = pics[1]
    blip_end = text.index("</a:blip>", start) if "</a:blip>" in text[start:text.index("</p:pic>", start)] else None
    if blip_end is None:
        blip_end = text.index("/>", text.index("<a:blip", start)) + 2
    else:
        blip_end += len("</a:blip>")
    text = text[:blip_end] + '<a:srcRect l="10000" t="5000" r="20000" b="10000"/>' + text[blip_end:]
    return text.encode("utf-8")


rewrite(pictures, crop_second_slide)

nested = convert("nested", ['<draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="2cm">'
                            '<draw:text-box><text:p>Outer deck</text:p></draw:text-box></draw:frame>'])
with open(pictures, "rb") as f:
    inner = f.read()

OLE_FRAME = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="90" name="Embedded deck"/><p:cNvGraphicFramePr>'
             '<a:graphicFrameLocks noChangeAspect="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>'
             '<p:xfrm><a:off x="3600000" y="2400000"/><a:ext cx="3600000" cy="2700000"/></p:xfrm>'
             '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole">'
             '<p:oleObj spid="_x0000_s9001" name="Presentation" r:id="rIdInner" imgW="3600000" imgH="2700000" '
             'progId="PowerPoint.Show.12"><p:embed/></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>')


def embed_inner(name, data, extra):
    if name == "ppt/slides/slide1.xml":
        text = data.decode("utf-8")
        return text.replace("</p:spTree>", OLE_FRAME + "</p:spTree>", 1).encode("utf-8")
    if name == "ppt/slides/_rels/slide1.xml.rels":
        text = data.decode("utf-8")
        rel = ('<Relationship Id="rIdInner" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
               'relationships/package" Target="../embeddings/inner.pptx"/>')
        return text.replace("</Relationships>", rel + "</Relationships>", 1).encode("utf-8")
    if name == "[Content_Types].xml":
        text = data.decode("utf-8")
        if 'Extension="pptx"' not in text:
            default = ('<Default Extension="pptx" ContentType="application/vnd.openxmlformats-officedocument.'
                       'presentationml.presentation"/>')
            text = re.sub("(<Types[^>]*>)", lambda m: m.group(1) + default, text, count=1)
        extra.append(("ppt/embeddings/inner.pptx", inner))
        return text.encode("utf-8")
    return None


rewrite(nested, embed_inner)
