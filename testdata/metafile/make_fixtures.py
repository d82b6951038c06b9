#!/usr/bin/python3
"""Makes the metafile fixtures (run with /usr/bin/python3, which has PIL).

source.png        a 48 x 36 RGB picture whose pixels all differ from their neighbours
photo.wmf         LibreOffice's WMF of a drawing whose page is exactly source.png
photo_dual.emf    LibreOffice's EMF of the same drawing (EMF+ records beside EMF records)
photo_plain.emf   photo_dual.emf with every EMF+ comment record taken out and the header's
                  byte and record counts corrected

The drawing is a flat ODF drawing (.fodg) of one page, 0.5 x 0.375 inch with no margins,
holding the PNG at 96 dpi, framed to the whole page.
"""
import base64
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 48, 36


def source_png():
    img = Image.new("RGB", (W, H))
    img.putdata([((x * 5) % 256, (y * 7) % 256, (x * y * 3 + 40) % 256)
                 for y in range(H) for x in range(W)])
    buf = io.BytesIO()
    img.save(buf, "PNG", dpi=(96, 96))
    return buf.getvalue()


def fodg(png):
    w_in, h_in = "%.4fin" % (W / 96.0), "%.4fin" % (H / 96.0)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.graphics">
 <office:styles/>
 <office:automatic-styles>
  <style:page-layout style:name="PM1">
   <style:page-layout-properties fo:margin-top="0in" fo:margin-bottom="0in" fo:margin-left="0in"
     fo:margin-right="0in" fo:page-width="{w_in}" fo:page-height="{h_in}"/>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="PicturePage" style:page-layout-name="PM1"/>
 </office:master-styles>
 <office:body>
  <office:drawing>
   <draw:page draw:name="page1" draw:master-page-name="PicturePage">
    <draw:frame draw:layer="layout" svg:x="0in" svg:y="0in" svg:width="{w_in}" svg:height="{h_in}">
     <draw:image><office:binary-data>{base64.b64encode(png).decode()}</office:binary-data></draw:image>
    </draw:frame>
   </draw:page>
  </office:drawing>
 </office:body>
</office:document>
"""


def convert(src, fmt, outdir):
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", fmt, "--outdir", outdir, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    out = os.path.join(outdir, os.path.splitext(os.path.basename(src))[0] + "." + fmt)
    if not os.path.exists(out):
        sys.exit("soffice wrote no " + fmt)
    with open(out, "rb") as f:
        return f.read()


def strip_emf_plus(emf):
    """Drops every EMR_COMMENT (type 70) whose identifier is "EMF+"."""
    hdr_size = struct.unpack_from("<I", emf, 4)[0]
    out = bytearray(emf[:hdr_size])
    pos, records = hdr_size, 1
    while pos < len(emf):
        rtype, rsize = struct.unpack_from("<II", emf, pos)
        if rsize < 8:
            sys.exit("bad record size")
        if not (rtype == 70 and emf[pos + 12:pos + 16] == b"EMF+"):
            out += emf[pos:pos + rsize]
            records += 1
        pos += rsize
    struct.pack_into("<II", out, 48, len(out), records)
    return bytes(out)


def main():
    png = source_png()
    work = tempfile.mkdtemp(prefix="metafile-fixtures-")
    try:
        src = os.path.join(work, "photo.fodg")
        with open(src, "w") as f:
            f.write(fodg(png))
        wmf = convert(src, "wmf", work)
        emf = convert(src, "emf", work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    files = {"source.png": png, "photo.wmf": wmf, "photo_dual.emf": emf,
             "photo_plain.emf": strip_emf_plus(emf)}
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
