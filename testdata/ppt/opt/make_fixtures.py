#!/usr/bin/python3
"""Makes the PowerPoint 97-2003 fixtures of the blip optimization tests.

Builds small OpenDocument presentations with python's zipfile (a 25.4 x 19.05 cm page,
the 10 x 7.5 inch slide of the format), lets LibreOffice save them as .ppt (its own profile
per run) and copies the result without its thumbnail (../../drawing/make_fixtures.py):

    /usr/bin/python3 testdata/ppt/opt/make_fixtures.py

Writes, beside this script (geometry in cm; pictures at 96 dpi):
  pictures.ppt   slide 1: plain.png 480x360 at 3 x 2.25; cropped.png 480x360 clipped
                 (top 0.5, right 1, bottom 0.5, left 2 cm of its 12.7 x 9.525) at 4 x 3;
                 rotated.png 480x360 at 4 x 3 turned 90 degrees; grouped.png 480x360 at
                 3 x 2.25 inside two nested groups; fill.png 480x360 stretched as the fill of
                 a 4 x 3 rectangle; alpha.png 480x360 RGBA at 3 x 2.25; photo.wmf (48x36
                 bitmap, ../../metafile) at 1 x 0.75; noise.png 60x60 random at 5 x 5.
                 slide 2: texture.png 64x64 random, tiled as the fill of a 10 x 5 rectangle and
                 shown as a picture at 1 x 1.
  embedded.ppt   one slide: two embedded spreadsheets at 8 x 4 each, and plain.png at 3 x 2.25.
"""
import importlib.util
import io
import os
import random
import zipfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    'drawing_fixtures', os.path.join(HERE, '..', '..', 'drawing', 'make_fixtures.py'))
drawing = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(drawing)

NS = drawing.NS.replace('office:version="1.2"', '') + (
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2"')


def gradient(size, alpha=False, seed=0):
    w, h = size
    img = Image.new('RGBA' if alpha else 'RGB', size)
    px = img.load()
    for y in range(h):
        for x in range(w):
            c = (x * 255 // w, y * 255 // h, ((x + y) * 200 // (w + h) + seed * 7) % 256)
            px[x, y] = c + ((x + y) * 255 // (w + h),) if alpha else c
    buf = io.BytesIO()
    img.save(buf, 'PNG')
    return buf.getvalue()


def noise(size):
    rnd = random.Random(7)
    img = Image.frombytes('RGB', size, bytes(rnd.getrandbits(8) for _ in range(size[0] * size[1] * 3)))
    buf = io.BytesIO()
    img.save(buf, 'PNG', optimize=True)
    return buf.getvalue()


def frame(pic, attrs, style=None):
    st = ' draw:style-name="%s"' % style if style else ''
    return ('<draw:frame%s %s><draw:image xlink:href="Pictures/%s" xlink:type="simple" '
            'xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>' % (st, attrs, pic))


def at(x, y, w, h):
    return 'svg:x="%scm" svg:y="%scm" svg:width="%scm" svg:height="%scm"' % (x, y, w, h)


def rect(x, y, w, h, style):
    return '<draw:rect draw:style-name="%s" %s/>' % (style, at(x, y, w, h))


FILL_IMAGE = ('<draw:fill-image draw:name="%s" xlink:href="Pictures/%s" xlink:type="simple" '
              'xlink:show="embed" xlink:actuate="onLoad"/>')
STYLES = ('<?xml version="1.0" encoding="UTF-8"?><office:document-styles %s><office:styles>%s'
          '</office:styles><office:automatic-styles>'
          '<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" '
          'fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="25.4cm" '
          'fo:page-height="19.05cm" style:print-orientation="landscape"/></style:page-layout>'
          '</office:automatic-styles><office:master-styles>'
          '<style:master-page style:name="Default" style:page-layout-name="PM1"/>'
          '</office:master-styles></office:document-styles>')

AUTO = ('<office:automatic-styles>'
        '<style:style style:name="crop" style:family="graphic">'
        '<style:graphic-properties fo:clip="rect(0.5cm, 1cm, 0.5cm, 2cm)"/></style:style>'
        '<style:style style:name="stretch" style:family="graphic">'
        '<style:graphic-properties draw:fill="bitmap" draw:fill-image-name="fillpic" '
        'style:repeat="stretch" draw:stroke="none"/></style:style>'
        '<style:style style:name="tile" style:family="graphic">'
        '<style:graphic-properties draw:fill="bitmap" draw:fill-image-name="texpic" '
        'style:repeat="repeat" draw:stroke="none"/></style:style>'
        '</office:automatic-styles>')

SHEET = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:body>'
         '<office:spreadsheet><table:table table:name="Sheet1">%s</table:table></office:spreadsheet>'
         '</office:body></office:document-content>')


def odp(slides, pictures, objects=None):
    objects = objects or {}
    pages = ''.join('<draw:page draw:name="p%d" draw:master-page-name="Default">%s</draw:page>'
                    % (i + 1, s) for i, s in enumerate(slides))
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s>%s'
               '<office:body><office:presentation>%s</office:presentation></office:body>'
               '</office:document-content>' % (NS, AUTO, pages))
    entries = ['<manifest:file-entry manifest:full-path="/" '
               'manifest:media-type="application/vnd.oasis.opendocument.presentation"/>',
               '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>',
               '<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>']
    entries += ['<manifest:file-entry manifest:full-path="Pictures/%s" manifest:media-type="image/%s"/>'
                % (n, 'png' if n.endswith('.png') else 'x-wmf') for n in pictures]
    for name in objects:
        entries += ['<manifest:file-entry manifest:full-path="%s/" '
                    'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>' % name,
                    '<manifest:file-entry manifest:full-path="%s/content.xml" '
                    'manifest:media-type="text/xml"/>' % name]
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                'manifest:version="1.2">%s</manifest:manifest>' % ''.join(entries))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.presentation')
        z.writestr('META-INF/manifest.xml', manifest, zipfile.ZIP_DEFLATED)
        z.writestr('content.xml', content, zipfile.ZIP_DEFLATED)
        fills = ''.join(FILL_IMAGE % (n, p) for n, p in (('fillpic', 'fill.png'), ('texpic', 'texture.png'))
                        if p in pictures)
        z.writestr('styles.xml', STYLES % (NS, fills), zipfile.ZIP_DEFLATED)
        for name, data in pictures.items():
            z.writestr('Pictures/' + name, data)
        for name, data in objects.items():
            z.writestr(name + '/content.xml', data, zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def main():
    with open(os.path.join(HERE, '..', '..', 'metafile', 'photo.wmf'), 'rb') as f:
        wmf = f.read()
    size = (480, 360)
    pictures = {'plain.png': gradient(size, seed=1), 'cropped.png': gradient(size, seed=2),
                'rotated.png': gradient(size, seed=3), 'grouped.png': gradient(size, seed=4),
                'fill.png': gradient(size, seed=5), 'alpha.png': gradient(size, alpha=True, seed=6),
                'texture.png': noise((64, 64)), 'noise.png': noise((60, 60)),
                'photo.wmf': wmf}
    slide1 = (frame('plain.png', at(1, 1, 3, 2.25))
              + frame('cropped.png', at(5, 1, 4, 3), 'crop')
              + frame('rotated.png', 'svg:width="4cm" svg:height="3cm" '
                      'draw:transform="rotate (1.5707963267949) translate (11cm 5cm)"')
              + '<draw:g><draw:g>' + frame('grouped.png', at(14, 1, 3, 2.25)) + rect(18, 1, 1, 1, 'stretch')
              + '</draw:g>' + rect(20, 1, 1, 1, 'stretch') + '</draw:g>'
              + rect(1, 6, 4, 3, 'stretch')
              + frame('alpha.png', at(6, 6, 3, 2.25))
              + frame('photo.wmf', at(10, 6, 1, 0.75))
              + frame('noise.png', at(12, 6, 5, 5)))
    slide2 = rect(1, 1, 10, 5, 'tile') + frame('texture.png', at(12, 1, 1, 1))
    drawing.convert('pictures', odp([slide1, slide2], pictures), HERE)

    rows = ''.join('<table:table-row>%s</table:table-row>' % ''.join(
        '<table:table-cell office:value-type="float" office:value="%d"><text:p>%d</text:p></table:table-cell>'
        % (r * 3 + c, r * 3 + c) for c in range(3)) for r in range(4))
    def sheet(name, x):
        return ('<draw:frame %s><draw:object xlink:href="./%s" xlink:type="simple" xlink:show="embed" '
                'xlink:actuate="onLoad"/></draw:frame>' % (at(x, 2, 8, 4), name))
    drawing.convert('embedded', odp([sheet('Object 1', 1) + sheet('Object 2', 10)
                                     + frame('plain.png', at(12, 10, 3, 2.25))],
                                    {'plain.png': pictures['plain.png']},
                                    {'Object 1': SHEET % (NS, rows), 'Object 2': SHEET % (NS, rows)}), HERE)


if __name__ == '__main__':
    main()
