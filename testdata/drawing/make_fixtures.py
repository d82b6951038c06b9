#!/usr/bin/python3
"""Makes the PowerPoint 97-2003 fixtures of the drawing-record tests.

Builds small OpenDocument presentations with python's zipfile (pictures, a cropped
picture, nested groups, plain shapes), lets LibreOffice save them as .ppt and copies
the result without its thumbnail (libgsf through python3-gi):

    /usr/bin/python3 testdata/drawing/make_fixtures.py

Writes, beside this script:
  shapes.ppt  two slides: a picture, a cropped picture, a group holding a group with a
              picture in it, a rectangle and a text box
  plain.ppt   one slide with a text box only (no pictures, no blip store)
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import gi
import olefile
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'office:version="1.2"')


def png(colour, size=(24, 16)):
    # 96 pixels an inch: a 160 x 240 picture measures 4.233 x 6.35 cm.
    img = Image.new('RGB', size, colour)
    for x in range(size[0]):
        img.putpixel((x, x % size[1]), (0, 0, 0))
    buf = io.BytesIO()
    img.save(buf, 'PNG')
    return buf.getvalue()


def image(pic, x, y, w, h, style=None):
    st = ' draw:style-name="%s"' % style if style else ''
    return ('<draw:frame%s svg:x="%scm" svg:y="%scm" svg:width="%scm" svg:height="%scm">'
            '<draw:image xlink:href="Pictures/%s" xlink:type="simple" xlink:show="embed" '
            'xlink:actuate="onLoad"/></draw:frame>' % (st, x, y, w, h, pic))


def rect(x, y, w, h):
    return ('<draw:rect svg:x="%scm" svg:y="%scm" svg:width="%scm" svg:height="%scm"/>'
            % (x, y, w, h))


def textbox(x, y, w, h, text):
    return ('<draw:frame svg:x="%scm" svg:y="%scm" svg:width="%scm" svg:height="%scm">'
            '<draw:text-box><text:p>%s</text:p></draw:text-box></draw:frame>'
            % (x, y, w, h, text))


def odp(slides, pictures):
    styles = ('<office:automatic-styles>'
              '<style:style style:name="crop" style:family="graphic">'
              '<style:graphic-properties fo:clip="rect(0.1cm, 0.3cm, 0.2cm, 0.4cm)"/>'
              '</style:style></office:automatic-styles>')
    pages = ''.join('<draw:page draw:name="p%d">%s</draw:page>' % (i + 1, s)
                    for i, s in enumerate(slides))
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s>%s'
               '<office:body><office:presentation>%s</office:presentation></office:body>'
               '</office:document-content>' % (NS, styles, pages))
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.presentation"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                + ''.join('<manifest:file-entry manifest:full-path="Pictures/%s" manifest:media-type="image/png"/>' % n
                          for n in pictures)
                + '</manifest:manifest>')
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.presentation')
        z.writestr('META-INF/manifest.xml', manifest, zipfile.ZIP_DEFLATED)
        z.writestr('content.xml', content, zipfile.ZIP_DEFLATED)
        for name, data in pictures.items():
            z.writestr('Pictures/' + name, data)
    return buf.getvalue()


def without_thumbnail(src, dst):
    """Copies the compound file without its summary information stream, where LibreOffice
    puts a ~430 KB preview bitmap; the drawing records do not need it."""
    gi.require_version('Gsf', '1')
    from gi.repository import Gsf
    ole = olefile.OleFileIO(src)
    out = Gsf.OutfileMSOle.new(Gsf.OutputStdio.new(dst))
    dirs = {(): out}
    for path in sorted(ole.listdir(streams=True, storages=True)):
        if path[-1] == '\x05SummaryInformation':
            continue
        parent = dirs[tuple(path[:-1])]
        if ole.get_type('/'.join(path)) == olefile.STGTY_STORAGE:
            dirs[tuple(path)] = parent.new_child(path[-1], True)
            continue
        child = parent.new_child(path[-1], False)
        child.write(ole.openstream(path).read())
        child.close()
    for key in sorted(dirs, key=len, reverse=True):
        dirs[key].close()
    ole.close()


def convert(name, data, out_dir):
    work = tempfile.mkdtemp(prefix='svtr-drawing-fixture-')
    try:
        src = os.path.join(work, name + '.odp')
        with open(src, 'wb') as f:
            f.write(data)
        profile = os.path.join(work, 'profile')
        subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                        '--convert-to', 'ppt', '--outdir', work, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        made = os.path.join(work, name + '.ppt')
        if not os.path.exists(made):
            sys.exit('LibreOffice wrote no %s.ppt' % name)
        without_thumbnail(made, os.path.join(out_dir, name + '.ppt'))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    pictures = {'red.png': png((220, 40, 40)), 'blue.png': png((40, 40, 220), (160, 240))}
    slide1 = (image('red.png', 1, 1, 6, 4)
              + image('blue.png', 8, 1, 4, 6, 'crop')
              + '<draw:g>' + rect(1, 9, 3, 2)
              + '<draw:g>' + image('red.png', 5, 9, 3, 2) + rect(9, 9, 2, 2) + '</draw:g>'
              + '</draw:g>')
    slide2 = textbox(2, 2, 10, 3, 'Second slide') + rect(3, 8, 4, 4)
    convert('shapes', odp([slide1, slide2], pictures), HERE)
    convert('plain', odp([textbox(2, 2, 12, 3, 'Only text')], {}), HERE)


if __name__ == '__main__':
    main()
