#!/usr/bin/python3
"""Makes a one-slide presentation holding one JPEG picture, as LibreOffice writes it.

    make_picture_deck.py OUTDIR

Writes OUTDIR/deck.fodp (flat ODF with the picture inline), converts it with LibreOffice
(headless, own profile) to OUTDIR/deck.pptx, and writes OUTDIR/replacement.png, a PNG of
the same picture that a test can put in the JPEG's place."""
import base64
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

out = sys.argv[1]
picture = Image.new("RGB", (64, 48))
picture.putdata([(x * 4, y * 5, 128) for y in range(48) for x in range(64)])
jpeg = io.BytesIO()
picture.save(jpeg, "JPEG", quality=90)
picture.save(os.path.join(out, "replacement.png"), "PNG")

deck = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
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
 <office:body><office:presentation>
  <draw:page draw:name="page1" draw:master-page-name="Default">
   <draw:frame svg:x="2cm" svg:y="2cm" svg:width="8cm" svg:height="6cm">
    <draw:image><office:binary-data>%s</office:binary-data></draw:image>
   </draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document>
""" % base64.b64encode(jpeg.getvalue()).decode("ascii")
with open(os.path.join(out, "deck.fodp"), "w") as f:
    f.write(deck)

with tempfile.TemporaryDirectory(prefix="svtr-lo-") as profile:
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--convert-to", "pptx", "--outdir", out, os.path.join(out, "deck.fodp")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
if not os.path.exists(os.path.join(out, "deck.pptx")):
    sys.exit("LibreOffice wrote no deck.pptx")
