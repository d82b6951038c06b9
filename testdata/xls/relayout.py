#!/usr/bin/python3
"""Layouts of the "Workbook" stream that writers use but the other fixtures lack, made by moving
or changing records of an existing workbook (the stream keeps its size, so the compound file is
patched in place by python3-olefile).

    /usr/bin/python3 testdata/xls/relayout.py CORPUS OUTDIR

Reads CORPUS/poi/27933.xls (written by Excel: one sheet whose INDEX record names its
DEFCOLWIDTH and two DBCELL records, a drawing group holding one PNG) and writes into OUTDIR:
  groupfirst.xls  the BOUNDSHEET record moved behind the drawing group (and its CONTINUE
                  records), so that the drawing group precedes it; nothing stored moves: the
                  sheet's BOF and the SST keep their positions
  noxf.xls        ibXF (the DEFCOLWIDTH position at data offset 12) of every INDEX record set to
                  0, as some writers leave it; the DBCELL positions stay as they are
The tests run it on the shared corpus at test time; the files are not kept in the repository.

The functions below also serve the fixture scripts beside this one (make_continued.py).
Each checks what it relies on and raises ValueError when the stream is not so.
"""
import os
import shutil
import struct
import sys

import olefile

CONTINUE, TXO, BOUNDSHEET, INDEX, MSODRAWINGGROUP, MSODRAWING = 0x3C, 0x1B6, 0x85, 0x20B, 0xEB, 0xEC


def records(data):
    """(offset of the header, number, length) of every record, up to the EOF that ends the
    workbook."""
    out, pos = [], 0
    while pos + 4 <= len(data):
        number, length = struct.unpack_from('<HH', data, pos)
        out.append((pos, number, length))
        pos += 4 + length
        if number == 0x0A and (pos >= len(data) or data[pos:pos + 2] == b'\0\0'):
            break
    return out


def group_first(data):
    """The BOUNDSHEET records moved behind the drawing group, where they end at the same
    position as the group did: every record outside the two moved blocks keeps its place."""
    recs = records(data)
    numbers = [r[1] for r in recs]
    sheets = [i for i, n in enumerate(numbers) if n == BOUNDSHEET]
    if not sheets or sheets != list(range(sheets[0], sheets[-1] + 1)) or MSODRAWINGGROUP not in numbers:
        raise ValueError('no run of BOUNDSHEET records and drawing group')
    group = numbers.index(MSODRAWINGGROUP)
    if group < sheets[-1]:
        raise ValueError('the drawing group already precedes the BOUNDSHEET records')
    after = group + 1
    while numbers[after] == CONTINUE:
        after += 1
    start, end, group_end = recs[sheets[0]][0], recs[sheets[-1] + 1][0], recs[after][0]
    out = bytearray(data)
    block = data[start:end]
    out[start:group_end - len(block)] = data[end:group_end]
    out[group_end - len(block):group_end] = block
    return bytes(out)


def index_without_xf(data):
    """ibXF of every INDEX record set to 0."""
    out = bytearray(data)
    found = False
    for pos, number, length in records(data):
        if number == INDEX and length >= 16:
            struct.pack_into('<I', out, pos + 4 + 12, 0)
            found = True
    if not found:
        raise ValueError('no INDEX record')
    return bytes(out)


def drawing_continued(data):
    """The MSODRAWING record that follows the first text object's text and formatting runs
    (two CONTINUE records) made a CONTINUE record: the drawing goes on in it."""
    recs = records(data)
    numbers = [r[1] for r in recs]
    if TXO not in numbers:
        raise ValueError('no text object')
    txo = numbers.index(TXO)
    if numbers[txo + 1:txo + 4] != [CONTINUE, CONTINUE, MSODRAWING]:
        raise ValueError('the text object is not followed by its text, its runs and an MSODRAWING')
    out = bytearray(data)
    struct.pack_into('<H', out, recs[txo + 3][0], CONTINUE)
    return bytes(out)


def patched(source, target, change):
    """Copies the compound file source to target with its Workbook stream changed."""
    shutil.copyfile(source, target)
    ole = olefile.OleFileIO(target, write_mode=True)
    try:
        data = ole.openstream('Workbook').read()
        ole.write_stream('Workbook', change(data))
    finally:
        ole.close()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    corpus, out = sys.argv[1:]
    source = os.path.join(corpus, 'poi', '27933.xls')
    patched(source, os.path.join(out, 'groupfirst.xls'), group_first)
    patched(source, os.path.join(out, 'noxf.xls'), index_without_xf)


if __name__ == '__main__':
    main()
