#!/usr/bin/python3
"""Makes the Excel 97-2003 fixtures of the workbook-record tests.

    /usr/bin/python3 testdata/xls/make_fixtures.py

Writes, beside this script (see README.md for what each holds and why):
  pictures.xls  two sheets: a JPEG and a PNG on the first, a JPEG on the second; one wider
                column and one taller row on the first sheet. Made with python3-openpyxl as
                .xlsx, then saved by LibreOffice as "MS Excel 97".
  shapes.xls    one sheet: a text box, a group holding a picture and a nested group of two
                pictures, and a lone picture. Written by hand as a flat .fods, then saved by
                LibreOffice as "MS Excel 97".

Each conversion runs soffice headless with a profile of its own. The script then checks
the structure the tests rely on (streams of the root, record order, lengths) with
python3-olefile and opens the result with python3-xlrd, and fails when anything differs.
"""
import base64
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

import olefile
import openpyxl
import openpyxl.drawing.image
import xlrd
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

BOF, EOF, CONTINUE, OBJ, TXO = 0x0809, 0x000A, 0x003C, 0x005D, 0x01B6
BOUNDSHEET, INDEX, SST, EXTSST = 0x0085, 0x020B, 0x00FC, 0x00FF
MSODRAWINGGROUP, MSODRAWING = 0x00EB, 0x00EC


def noisy_picture(size, seed, fmt):
    """A picture that compresses badly (gradient plus noise), so that the blip store runs
    past one record of 8224 bytes."""
    rnd = random.Random(seed)
    img = Image.new('RGB', size)
    px = img.load()
    for y in range(size[1]):
        for x in range(size[0]):
            px[x, y] = ((x * 255) // size[0] ^ rnd.randrange(64),
                        (y * 255) // size[1] ^ rnd.randrange(64),
                        (seed * 70 + rnd.randrange(64)) % 256)
    buf = io.BytesIO()
    if fmt == 'JPEG':
        img.save(buf, 'JPEG', quality=85)
    else:
        img.save(buf, 'PNG')
    return buf.getvalue()


def soffice_to_xls(src, work):
    profile = os.path.join(work, 'profile-' + os.path.basename(src))
    subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                    '--convert-to', 'xls:MS Excel 97', '--outdir', work, src],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    made = os.path.splitext(src)[0] + '.xls'
    if not os.path.exists(made):
        sys.exit('LibreOffice wrote no %s' % made)
    return made


def pictures_xlsx(path, work):
    wb = openpyxl.Workbook()
    first = wb.active
    first.title = 'Pictures'
    first['A1'] = 'Two pictures'
    first.column_dimensions['C'].width = 30
    first.row_dimensions[4].height = 60
    pictures = []
    for name, size, seed, fmt in (('one.jpg', (320, 240), 1, 'JPEG'), ('two.png', (96, 64), 2, 'PNG'),
                                  ('three.jpg', (240, 320), 3, 'JPEG')):
        p = os.path.join(work, name)
        with open(p, 'wb') as f:
            f.write(noisy_picture(size, seed, fmt))
        pictures.append(p)
    first.add_image(openpyxl.drawing.image.Image(pictures[0]), 'B2')
    first.add_image(openpyxl.drawing.image.Image(pictures[1]), 'F4')
    second = wb.create_sheet('More')
    second['A1'] = 'One picture'
    second.add_image(openpyxl.drawing.image.Image(pictures[2]), 'B3')
    wb.save(path)


def frame(name, x, y, w, h, pic, style=None):
    styled = ' draw:style-name="%s"' % style if style else ''
    return ('<draw:frame%s draw:name="%s" svg:x="%scm" svg:y="%scm" svg:width="%scm" svg:height="%scm">'
            '<draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame>'
            % (styled, name, x, y, w, h, base64.b64encode(pic).decode('ascii')))


def write_fods(path, shapes, styles=''):
    """A flat OpenDocument spreadsheet of one sheet, "Shapes", holding the shapes (and the
    automatic styles they name) and one cell."""
    doc = ('<?xml version="1.0" encoding="UTF-8"?>'
           '<office:document office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet" '
           'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
           'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
           'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
           'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
           'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
           'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
           'xmlns:xlink="http://www.w3.org/1999/xlink">'
           + ('<office:automatic-styles>%s</office:automatic-styles>' % styles if styles else '')
           + '<office:body><office:spreadsheet><table:table table:name="Shapes">'
           '<table:shapes>%s</table:shapes>'
           '<table:table-row><table:table-cell office:value-type="string"><text:p>Shapes</text:p>'
           '</table:table-cell></table:table-row>'
           '</table:table></office:spreadsheet></office:body></office:document>' % shapes)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(doc)


def shapes_fods(path):
    red = noisy_picture((120, 80), 4, 'PNG')
    green = noisy_picture((80, 120), 5, 'JPEG')
    blue = noisy_picture((100, 100), 6, 'JPEG')
    shapes = ('<draw:frame draw:name="Text" svg:x="1cm" svg:y="1cm" svg:width="6cm" svg:height="2cm">'
              '<draw:text-box><text:p>A text box</text:p></draw:text-box></draw:frame>'
              '<draw:g draw:name="Outer">'
              + frame('Inner picture', 1, 4, 4, 3, red)
              + '<draw:g draw:name="Nested">'
              + frame('Nested one', 6, 4, 3, 4, green)
              + frame('Nested two', 10, 4, 3, 3, blue)
              + '</draw:g></draw:g>'
              + frame('Lone', 1, 9, 5, 4, blue))
    write_fods(path, shapes)


def records(data):
    """(offset of the header, number, length) of every record, up to the last EOF."""
    out, pos = [], 0
    while pos + 4 <= len(data):
        number, length = struct.unpack_from('<HH', data, pos)
        if number == 0:
            break
        out.append((pos, number, length))
        pos += 4 + length
    return out


def check(cond, what, name):
    if not cond:
        sys.exit('%s: %s' % (name, what))


def verify_common(path, name):
    ole = olefile.OleFileIO(path)
    for stream in ('\x01CompObj', '\x01Ole', '\x05SummaryInformation', '\x05DocumentSummaryInformation',
                   'Workbook'):
        check(ole.exists(stream), 'no root stream %r' % stream, name)
    data = ole.openstream('Workbook').read()
    ole.close()
    recs = records(data)
    numbers = [r[1] for r in recs]
    check(INDEX not in numbers, 'an INDEX record', name)
    check(numbers.count(MSODRAWINGGROUP) == 1, 'not one MSODRAWINGGROUP', name)
    group = numbers.index(MSODRAWINGGROUP)
    check(max(i for i, n in enumerate(numbers) if n == BOUNDSHEET) < group, 'BOUNDSHEET after the drawing group',
          name)
    xlrd.open_workbook(path).release_resources()
    return recs, numbers, group


def verify_pictures(path):
    name = 'pictures.xls'
    recs, numbers, group = verify_common(path, name)
    check(recs[group][2] == 8224 and numbers[group + 1] == CONTINUE, 'drawing group not 8224 bytes plus CONTINUE',
          name)
    after = group + 1
    while numbers[after] == CONTINUE:
        after += 1
    check(numbers[after] == SST and EXTSST in numbers[after:], 'no SST and EXTSST after the drawing group', name)
    check(numbers.count(BOUNDSHEET) == 2, 'not two sheets', name)
    drawings = [i for i, n in enumerate(numbers) if n == MSODRAWING]
    check(len(drawings) == 3, 'not one MSODRAWING a picture', name)
    for i in drawings:
        check(numbers[i + 1] == OBJ and recs[i + 1][2] == 26, 'MSODRAWING not followed by a 26-byte OBJ', name)


def verify_shapes(path):
    name = 'shapes.xls'
    recs, numbers, group = verify_common(path, name)
    txo = [i for i, n in enumerate(numbers) if n == TXO]
    check(len(txo) == 1 and numbers[txo[0] - 1] == MSODRAWING and numbers[txo[0] + 1:txo[0] + 3] == [CONTINUE] * 2,
          'no ClientTextbox with a TXO and two CONTINUEs', name)
    ole = olefile.OleFileIO(path)
    data = ole.openstream('Workbook').read()
    ole.close()
    # Three levels of group containers (the patriarch, the outer group, the nested group), in
    # the drawing that the MSODRAWING records of the sheet carry together.
    first = b''.join(data[pos + 4:pos + 4 + length] for pos, number, length in recs if number == MSODRAWING)
    depth, best, pos, ends = 0, 0, 0, []
    while pos + 8 <= len(first):
        while ends and pos >= ends[-1][0]:
            depth -= ends.pop()[1]
        ver, typ, length = struct.unpack_from('<HHI', first, pos)
        if ver & 0xF == 0xF:
            grp = 1 if typ == 0xF003 else 0
            depth += grp
            best = max(best, depth)
            ends.append((pos + 8 + length, grp))
            pos += 8
        else:
            pos += 8 + length
    check(best >= 3, 'fewer than three levels of group containers', name)


def main():
    work = tempfile.mkdtemp(prefix='svtr-xls-fixture-')
    try:
        xlsx = os.path.join(work, 'pictures.xlsx')
        pictures_xlsx(xlsx, work)
        made = soffice_to_xls(xlsx, work)
        verify_pictures(made)
        shutil.copyfile(made, os.path.join(HERE, 'pictures.xls'))

        fods = os.path.join(work, 'shapes.fods')
        shapes_fods(fods)
        made = soffice_to_xls(fods, work)
        verify_shapes(made)
        shutil.copyfile(made, os.path.join(HERE, 'shapes.xls'))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
