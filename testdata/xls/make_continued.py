#!/usr/bin/python3
"""Makes textcontinued.xls: a sheet drawing that goes on in a CONTINUE record after a text
object's text and formatting runs.

    /usr/bin/python3 testdata/xls/make_continued.py

One sheet of three shapes, written by hand as a flat OpenDocument spreadsheet and saved by
LibreOffice as "MS Excel 97" (headless, a profile of its own): a noisy 240 x 180 JPEG shown
cropped (about half of it on each axis) in a 3 x 2 cm frame, a text box, and the same picture
shown whole in an 8 x 6 cm frame. LibreOffice stores the picture once: both shapes show blip 1.
The text box gives a ClientTextbox followed by a TXO record, the CONTINUE records of its text and
formatting runs, and the MSODRAWING record of the third shape; relayout.py's drawing_continued
turns that MSODRAWING record into a CONTINUE record, as some writers do. LibreOffice draws the
changed file as it drew the saved one.

The script checks the structure with python3-olefile before and after the change, opens the
result with python3-xlrd 1.2, and fails when anything differs.
"""
import os
import shutil
import struct
import sys
import tempfile

import olefile
import xlrd

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_fixtures import check, frame, noisy_picture, soffice_to_xls, write_fods  # noqa: E402
from relayout import CONTINUE, MSODRAWING, TXO, drawing_continued, patched, records  # noqa: E402

NAME = 'textcontinued.xls'


def fods(path):
    picture = noisy_picture((240, 180), 11, 'JPEG')
    shapes = (frame('Cropped', 1, 1, 3, 2, picture, 'crop')
              + '<draw:frame draw:name="Text" svg:x="1cm" svg:y="4cm" svg:width="6cm" svg:height="1.5cm">'
              '<draw:text-box><text:p>Between</text:p></draw:text-box></draw:frame>'
              + frame('Whole', 6, 6, 8, 6, picture, 'whole'))
    styles = ('<style:style style:name="crop" style:family="graphic">'
              '<style:graphic-properties fo:clip="rect(0cm, 3cm, 2cm, 0cm)"/></style:style>'
              '<style:style style:name="whole" style:family="graphic"><style:graphic-properties/></style:style>')
    write_fods(path, shapes, styles)


def property_tables(data, recs, numbers):
    """The pids of each shape property table in the MSODRAWING and drawing CONTINUE records."""
    tables = []
    for pos, number, length in recs:
        if number not in numbers:
            continue
        body, at = data[pos + 4:pos + 4 + length], 0
        while at + 8 <= len(body):
            ver, typ, size = struct.unpack_from('<HHI', body, at)
            if ver & 0xF == 0xF:
                at += 8
                continue
            if typ == 0xF00B:
                tables.append([struct.unpack_from('<H', body, at + 8 + 6 * k)[0] & 0x3FFF for k in range(ver >> 4)])
            at += 8 + size
    return tables


def blip_entries(data, recs):
    """The entries of the blip store: the instance of the BStoreContainer in the drawing group
    (the MSODRAWINGGROUP record and the CONTINUE records after it)."""
    group = b''
    for i, (pos, number, length) in enumerate(recs):
        if number == 0xEB:
            group = data[pos + 4:pos + 4 + length]
            for p, n, l in recs[i + 1:]:
                if n != CONTINUE:
                    break
                group += data[p + 4:p + 4 + l]
            break
    at = 8
    while at + 8 <= len(group):
        ver, typ, size = struct.unpack_from('<HHI', group, at)
        if typ == 0xF001:
            return ver >> 4
        at += 8 + size
    return 0


def verify(path, continued):
    ole = olefile.OleFileIO(path)
    data = ole.openstream('Workbook').read()
    ole.close()
    recs = records(data)
    numbers = [r[1] for r in recs]
    check(numbers.count(TXO) == 1, 'not one text object', NAME)
    txo = numbers.index(TXO)
    follows = [CONTINUE, CONTINUE, CONTINUE if continued else MSODRAWING]
    check(numbers[txo + 1:txo + 4] == follows, 'the text object is not followed by %r' % follows, NAME)
    # The picture tables: the cropped one with crop properties (0x100 to 0x103), the whole one
    # without; both show blip 1 (pib 0x104).
    tables = [t for t in property_tables(data, recs, (MSODRAWING, CONTINUE)) if 0x104 in t]
    check(len(tables) == 2, 'not two picture tables', NAME)
    check(any(0x100 <= p <= 0x103 for p in tables[0]), 'the first picture is not cropped', NAME)
    check(not any(0x100 <= p <= 0x103 for p in tables[1]), 'the second picture is cropped', NAME)
    check(blip_entries(data, recs) == 1, 'not one blip store entry', NAME)
    xlrd.open_workbook(path).release_resources()


def main():
    work = tempfile.mkdtemp(prefix='svtr-xls-continued-')
    try:
        source = os.path.join(work, 'saved.fods')
        fods(source)
        made = soffice_to_xls(source, work)
        verify(made, False)
        out = os.path.join(work, NAME)
        patched(made, out, drawing_continued)
        verify(out, True)
        shutil.copyfile(out, os.path.join(HERE, NAME))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
