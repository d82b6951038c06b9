#!/usr/bin/python3
"""Walks the "Workbook" stream of an Excel 97-2003 file on its own (python3-olefile), as a
check of the engine's reading:

    /usr/bin/python3 biff_walker.py <file.xls>

Prints one line per record as a workbook reads them, a drawing record of 8224 bytes together
with the CONTINUE records (or records of its own number) that go on with it:
    record <header offset> <record number> <bytes in the stream>
and one line per shape property table (OPT) of the sheet drawings that are not joined (in
their MSODRAWING records and the CONTINUE records that go on with them), with the size its
anchor gives in twips:
    anchor <stream offset of the OPT body> <width> <height>
A ClientAnchor is measured over the sheet's COLINFO and ROW records and its default sizes; a
ChildAnchor (a shape in a group) takes the size of the last ClientAnchor; no anchor gives one
inch square.
"""
import struct
import sys
from fractions import Fraction

import olefile

import drawing_walker

EOF_, BOF, CONTINUE = 0x000A, 0x0809, 0x003C
FILEPASS, DEFCOLWIDTH, COLINFO, ROW, DEFAULTROWHEIGHT = 0x002F, 0x0055, 0x007D, 0x0208, 0x0225
DRAWINGS = (0x00EB, 0x00EC)
INCH = (1440, 1440)


class Sheet:
    def __init__(self):
        self.colwidth = 8      # characters
        self.rowheight = 255   # twips
        self.colinfos = []     # (first, last, width in 1/256 character)
        self.rows = []         # (row, height in twips)


def records(data):
    out, pos = [], 0
    while True:
        number, length = struct.unpack_from('<HH', data, pos)
        size = 4 + length
        if number in DRAWINGS and length == 8224:
            last = length
            while last == 8224 and pos + size + 4 <= len(data):
                nxt, nlen = struct.unpack_from('<HH', data, pos + size)
                if nxt not in (CONTINUE, number):
                    break
                size += 4 + nlen
                last = nlen
        out.append((pos, number, length, size))
        if number == FILEPASS:
            break
        pos += size
        if number == EOF_:
            follow = data[pos:pos + 2]
            if len(follow) == 0 or (len(follow) == 2 and struct.unpack('<H', follow)[0] == 0):
                break
    return out


def signed(v):
    return v - 0x10000 if v >= 0x8000 else v


def trunc(x):
    return max(0, int(x))


def part(i, a1, o1, a2, o2, size, scale):
    """The part of column (row) i of the given size that the anchor covers."""
    if i == a1 and o1 != 0:
        if a1 == a2:
            return size * Fraction(o2 - o1, scale)
        return size * (1 - Fraction(o1, scale))
    if i == a2:
        return size * Fraction(o2, scale)
    return size


def measure(sheet, body):
    _, col1, dx1, row1, dy1, col2, dx2, row2, dy2 = struct.unpack('<9H', body)
    dx1, dy1, dx2, dy2 = signed(dx1), signed(dy1), signed(dx2), signed(dy2)
    if dx1 > 1024:
        col1, dx1 = col1 + 1, 0
    width = 0
    for c in range(col1, col2 + 1):
        s = sum(trunc(part(c, col1, dx1, col2, dx2, Fraction(w, 256) * 105, 1024))
                for first, last, w in sheet.colinfos if first <= c <= last)
        width += s if s else trunc(part(c, col1, dx1, col2, dx2, sheet.colwidth * 105, 1024))
    height = 0
    for r in range(row1, row2 + 1):
        s = sum(trunc(part(r, row1, dy1, row2, dy2, h, 256)) for rw, h in sheet.rows if rw == r)
        height += s if s else trunc(part(r, row1, dy1, row2, dy2, sheet.rowheight, 256))
    return width, height


def main():
    ole = olefile.OleFileIO(sys.argv[1])
    data = ole.openstream('Workbook').read()
    ole.close()
    recs = records(data)

    # First the sheets' sizes, all of them: the anchors are measured once everything is read.
    sheets, owner, bofs = [], [], 0
    for pos, number, length, size in recs:
        sheet = sheets[-1] if sheets else None
        owner.append(sheet)
        body = data[pos + 4:pos + 4 + length]
        if number == BOF:
            bofs += 1
            if bofs >= 2:
                sheets.append(Sheet())
        elif sheet is None:
            continue
        elif number == DEFCOLWIDTH and length >= 2:
            sheet.colwidth = struct.unpack_from('<H', body)[0]
        elif number == DEFAULTROWHEIGHT and length >= 4:
            sheet.rowheight = struct.unpack_from('<H', body, 2)[0]
        elif number == COLINFO and length >= 6:
            sheet.colinfos.append(struct.unpack_from('<3H', body))
        elif number == ROW and length >= 8:
            rw, _, _, miy = struct.unpack_from('<4H', body)
            sheet.rows.append((rw, miy & 0x7FFF))

    for pos, number, length, size in recs:
        print('record %d %d %d' % (pos, number, size))

    # The records carrying sheet drawing data, a drawing of 8224 bytes (joined) left out.
    drawings = set(drawing_walker.drawing_records(data, [(p, n, l) for p, n, l, _ in recs]))
    last = (0, 0) + INCH
    for i, ((pos, number, length, size), sheet) in enumerate(zip(recs, owner)):
        if i not in drawings or size != length + 4:
            continue
        start, end = pos + 4, pos + 4 + length
        at, opts = start, []
        while at + 8 <= end:
            ver, typ, rlen = struct.unpack_from('<HHI', data, at)
            if ver & 0xF == 0xF:
                at += 8
                continue
            if typ == 0xF00B:
                opts.append(at)
            at += 8 + rlen
        for opt in opts:
            rlen = struct.unpack_from('<I', data, opt + 4)[0]
            nxt = opt + 8 + rlen
            typ = struct.unpack_from('<H', data, nxt + 2)[0]
            while typ in (0xF121, 0xF122):
                nxt += 8 + struct.unpack_from('<I', data, nxt + 4)[0]
                typ = struct.unpack_from('<H', data, nxt + 2)[0]
            if typ == 0xF010:
                w, h = measure(sheet or Sheet(), data[nxt + 8:nxt + 26])
                last = (0, 0, w, h)
                rect = last
            elif typ == 0xF00F:
                rect = last
            else:
                rect = (0, 0) + INCH
            print('anchor %d %d %d' % (opt + 8, rect[2] - rect[0], rect[3] - rect[1]))


if __name__ == '__main__':
    main()
