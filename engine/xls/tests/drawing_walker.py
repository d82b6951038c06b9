#!/usr/bin/python3
"""Walks the drawings of a raw Excel 97-2003 "Workbook" stream on its own, as a check of the
engine's rewriting of drawing records:

    /usr/bin/python3 drawing_walker.py <stream file>

First the BIFF records, one by one, printed as
    biff <header offset> <record number> <data length>
then, for each sheet drawing (from an MSODRAWING record whose data begins with a DgContainer),
the Office drawing tree carried by its MSODRAWING (and CONTINUE) records, passing over the OBJ
and TXO records (with the CONTINUE records of a text and its formatting runs) and the
substreams of embedded charts between them, one line per record in stream order:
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


def text_continues(txo, following):
    """How many of the CONTINUE records after a text object (data txo) hold its text and
    formatting runs, given the data of the CONTINUE records that follow it: cchText characters
    (each record of the text begins with a byte whose bit 0 marks two-byte characters), then
    cbRuns bytes of runs. The records after them are not the text object's."""
    chars = struct.unpack_from('<H', txo, 10)[0] if len(txo) >= 12 else 0
    runs = struct.unpack_from('<H', txo, 12)[0] if len(txo) >= 14 and chars else 0
    taken = 0
    for body in following:
        if not chars and not runs:
            break
        left = len(body)
        if chars and body:
            width = 2 if body[0] & 1 else 1
            held = (len(body) - 1) // width
            if held < chars:
                chars, left = chars - held, 0
            else:
                chars, left = 0, len(body) - 1 - chars * width
        runs -= min(runs, left)
        taken += 1
    return taken


def continues_after(data, recs, i):
    """The data of the CONTINUE records right after record index i."""
    out = []
    for pos, number, length in recs[i + 1:]:
        if number != CONTINUE:
            break
        out.append(data[pos + 4:pos + 4 + length])
    return out


def drawing_records(data, recs):
    """The indexes of the records that carry sheet drawing data: the MSODRAWING records and the
    CONTINUE records that go on with a drawing after an MSODRAWING, OBJ or text object (not
    those of a text object's text and runs)."""
    out, text_left, in_drawing = [], 0, False
    for i, (pos, number, length) in enumerate(recs):
        if number == MSODRAWING:
            out.append(i)
            in_drawing, text_left = True, 0
        elif number == CONTINUE and text_left:
            text_left -= 1
        elif number == CONTINUE and in_drawing:
            out.append(i)
        elif number == TXO:
            text_left = text_continues(data[pos + 4:pos + 4 + length], continues_after(data, recs, i))
            in_drawing = True
        elif number == OBJ:
            in_drawing, text_left = True, 0
        else:
            in_drawing, text_left = False, 0
    return out


def drawing_bytes(data, recs, start):
    """The drawing data of the sheet drawing beginning at record index start: the data of its
    MSODRAWING records, and of the CONTINUE records that go on with it, while OBJ and text
    objects (with the CONTINUE records of their text and runs) lie between them."""
    out = bytearray()
    i, text_left = start, 0
    while i < len(recs):
        pos, number, length = recs[i]
        body = data[pos + 4:pos + 4 + length]
        if number == MSODRAWING:
            if i != start and body[2:4] == b'\x02\xf0':
                break  # the next sheet's drawing
            out += body
            text_left = 0
        elif number == CONTINUE and text_left:
            text_left -= 1
        elif number == CONTINUE:
            out += body
        elif number == TXO:
            text_left = text_continues(body, continues_after(data, recs, i))
        elif number == OBJ:
            text_left = 0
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
