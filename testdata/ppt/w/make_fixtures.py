#!/usr/bin/python3
"""Makes the fixtures of the PowerPoint 97-2003 writing tests.

Builds small OpenDocument presentations with the helpers of ../../drawing/make_fixtures.py,
lets LibreOffice save them as .ppt (a profile of its own per run) and copies the result
without its thumbnail:

    /usr/bin/python3 testdata/ppt/w/make_fixtures.py            photo.ppt beside this script
    /usr/bin/python3 testdata/ppt/w/make_fixtures.py OUTDIR     embedded.ppt into OUTDIR

embedded.ppt is some megabytes (LibreOffice stores the object's preview as a large bitmap), so
the end-to-end tests make it when they run instead of keeping it here.

  photo.ppt   two slides: a 1600x1200 JPEG photo-like picture shown at 12 x 9 cm, and a
              small PNG with a text box; the photo has much to lose at the display size.
  embedded.ppt  one slide holding a text box and an embedded presentation (an OLE object,
              shown at 16 x 12 cm) whose one slide shows the same 1600x1200 photo.
"""
import importlib.util
import io
import os
import random
import sys
import zipfile

from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    'drawing_fixtures', os.path.join(HERE, '..', '..', 'drawing', 'make_fixtures.py'))
drawing = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(drawing)


def photo(size=(1600, 1200), seed=7):
    w, h = size
    img = Image.new('RGB', size)
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = (int(255 * x / w), int(255 * y / h), int(128 + 100 * ((x + y) % 200) / 200))
    rnd = random.Random(seed)
    small = Image.new('RGB', (w // 20, h // 20))
    for y in range(small.size[1]):
        for x in range(small.size[0]):
            small.putpixel((x, y), (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    blobs = small.resize(size, Image.BILINEAR).filter(ImageFilter.GaussianBlur(6))
    img = Image.blend(img, blobs, 0.35)
    buf = io.BytesIO()
    img.save(buf, 'JPEG', quality=92)
    return buf.getvalue()


def embedded_odp(photo_bytes):
    """A presentation whose one slide embeds another presentation showing the photo."""
    inner_content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s>'
                     '<office:body><office:presentation><draw:page draw:name="p1">%s</draw:page>'
                     '</office:presentation></office:body></office:document-content>'
                     % (drawing.NS, drawing.image('photo.jpg', 2, 2, 12, 9)))
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s>'
               '<office:body><office:presentation><draw:page draw:name="p1">%s'
               '<draw:frame svg:x="4cm" svg:y="4cm" svg:width="16cm" svg:height="12cm">'
               '<draw:object xlink:href="./Object 1" xlink:type="simple" xlink:show="embed" '
               'xlink:actuate="onLoad"/></draw:frame></draw:page>'
               '</office:presentation></office:body></office:document-content>'
               % (drawing.NS, drawing.textbox(1, 1, 12, 2, 'Holder')))
    presentation = 'application/vnd.oasis.opendocument.presentation'
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                'manifest:version="1.2">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="%s"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '<manifest:file-entry manifest:full-path="Object 1/" manifest:media-type="%s"/>'
                '<manifest:file-entry manifest:full-path="Object 1/content.xml" manifest:media-type="text/xml"/>'
                '<manifest:file-entry manifest:full-path="Object 1/Pictures/photo.jpg" '
                'manifest:media-type="image/jpeg"/>'
                '</manifest:manifest>' % (presentation, presentation))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        z.writestr(zipfile.ZipInfo('mimetype'), presentation)
        z.writestr('META-INF/manifest.xml', manifest, zipfile.ZIP_DEFLATED)
        z.writestr('content.xml', content, zipfile.ZIP_DEFLATED)
        z.writestr('Object 1/content.xml', inner_content, zipfile.ZIP_DEFLATED)
        z.writestr('Object 1/Pictures/photo.jpg', photo_bytes)
    return buf.getvalue()


def main():
    pictures = {'photo.jpg': photo(), 'green.png': drawing.png((40, 200, 40), (40, 30))}
    slide1 = drawing.image('photo.jpg', 2, 2, 12, 9)
    slide2 = drawing.image('green.png', 1, 1, 6, 4) + drawing.textbox(2, 12, 10, 2, 'Second slide')
    if len(sys.argv) > 1:
        drawing.convert('embedded', embedded_odp(pictures['photo.jpg']), sys.argv[1])
    else:
        drawing.convert('photo', drawing.odp([slide1, slide2], pictures), HERE)


if __name__ == '__main__':
    main()
