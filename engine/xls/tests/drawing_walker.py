#!/usr/bin/python3
"""Walks the drawings of a raw Excel 97-2003 "Workbook" stream on its own, as a check of the
engine's rewriting of drawing records:

    /usr/bin/python3 drawing_walker.py <stream file>

First the BIFF records, one by one, printed as
    biff <header offset> <record number> <data length>
then, for each sheet drawing (from an MSODRAWING record whose data begins with a DgContainer),
the Office drawing tree carried by its MSODRAWING (and CONTINUE) records, passing over the OBJ
and TXO records (with the CONTINUE records of a text) and the substreams of embedded charts
between them, one line per record in
stream order:
    drawing <drawing number> <depth> <record type> <length>
Every container's length must equal the bytes of its children; the first one that does not is
printed as
    bad <drawing number> <record type> <length> <bytes of its children>
and the exit status is 1.
"""
import struct
import sys

CONTINUE, OBJ, TXO, MSODRAWING, MSODRAWINGGROUP, EOF_, BOF = 0x3C, 0x5D, 0x1B6, 0xEC, 0xEB, 0x0A, 0x0809


def biff_records(data):
    out, pos = [], 0
    while pos + 4 <= len(data):
        number, length = struct.unpack_from('<HH', data, pos)
        out.append((pos, number, length))
        pos += 4 + length
        if number == EOF_ and (pos >= len(data) or data[pos:pos + 2] == b'\0\0'):
            break
    return out


def drawing_bytes(data, recs, start):
    """The drawing data of the sheet drawing beginning at record index start: the data of its
    MSODRAWING records, and of the CONTINUE records that follow a drawing record, while OBJ and
    text objects lie between them."""
    out = bytearray()
    i, in_text = start, False
    while i < len(recs):
        pos, number, length = recs[i]
        body = data[pos + 4:pos + 4 + length]
        if number == MSODRAWING:
            if i != start and body[2:4] == b'\x02\xf0':
                break  # the next sheet's drawing
            out += body
            in_text = False
        elif number == CONTINUE and not in_text:
            out += body
        elif number == TXO:
            in_text = struct.unpack_from('<H', body, 10)[0] != 0 if len(body) >= 12 else False
        elif number == CONTINUE and in_text:
            pass
        elif number == OBJ:
            in_text = False
        elif number == BOF:
            # An embedded chart's substream: the drawing goes on after its EOF.
            while i < len(recs) and recs[i][1] != EOF_:
                i += 1
        else:
            break
        i += 1
    return bytes(out)


def walk(drawing, number):
    """Prints the tree; returns False at the first container whose length is wrong."""
    ends = []  # (end position, record type, length) of the open containers
    pos = 0
    while pos + 8 <= len(drawing):
        ver, typ, length = struct.unpack_from('<HHI', drawing, pos)
        print('drawing %d %d 0x%04X %d' % (number, len(ends), typ, length))
        pos += 8
        if ver & 0xF == 0xF:
            ends.append((pos + length, typ, length, pos))
        else:
            pos += length
        while ends and pos >= ends[-1][0]:
            end, t, l, begin = ends.pop()
            if pos != end:
                print('bad %d 0x%04X %d %d' % (number, t, l, pos - begin))
                return False
        if not ends:
            break
    if ends:
        _, t, l, begin = ends[-1]
        print('bad %d 0x%04X %d %d' % (number, t, l, len(drawing) - begin))
        return False
    return True


def main():
    with open(sys.argv[1], 'rb') as f:
        data = f.read()
    recs = biff_records(data)
    for pos, number, length in recs:
        print('biff %d %d %d' % (pos, number, length))
    ok, count = True, 0
    for i, (pos, number, length) in enumerate(recs):
        if number == MSODRAWING and data[pos + 6:pos + 8] == b'\x02\xf0':
            ok = walk(drawing_bytes(data, recs, i), count) and ok
            count += 1
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
