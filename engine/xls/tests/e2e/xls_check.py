#!/usr/bin/python3
"""Checks an Excel 97-2003 workbook on its own (python3-olefile and python3-xlrd), as a judge
of the engine's output:

    /usr/bin/python3 xls_check.py check FILE
        Walks the "Workbook" stream and prints
            sheet <index> <name as hex> <digest of its cells>   (read by xlrd)
            boundsheet <stored position>
            extsst <stored position> ...
            group <bytes the drawing group occupies>
        and a line "bad <what>" for each fault found: a BOUNDSHEET not pointing at the BOF of
        its own sheet (the n-th BOUNDSHEET at the n-th substream after the globals), an INDEX
        whose DEFCOLWIDTH position is not its sheet's DEFCOLWIDTH record or whose DBCELL
        positions are not those of its sheet's DBCELL records (all of them, in order), a DBCELL
        whose first row (dbRtrw bytes before it) is no ROW record, an EXTSST position not
        inside the SST record or a CONTINUE record after it at its bucket's offset, a
        container of a sheet drawing or of the drawing group whose length is not that of its
        children, a blip store entry whose lengths do not match its blip. Exit status 1 when
        any.
    /usr/bin/python3 xls_check.py streams FILE
        One line per stream: "<sha256> <size> <path as hex>", sorted by path.
    /usr/bin/python3 xls_check.py pixels FILE
        One line per blip store entry: "<number> <digest>", the digest of its picture's
        decoded pixels for a PNG or JPEG blip, else of its bytes ("none" without blip).
"""
import contextlib
import hashlib
import io
import os
import struct
import sys

import olefile
import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import drawing_walker  # noqa: E402

BOF, EOF_, CONTINUE, BOUNDSHEET, INDEX, SST, EXTSST = 0x0809, 0x0A, 0x3C, 0x85, 0x20B, 0xFC, 0xFF
DEFCOLWIDTH, DBCELL, ROW, MSODRAWINGGROUP, MSODRAWING = 0x55, 0xD7, 0x208, 0xEB, 0xEC


def workbook_stream(path):
    ole = olefile.OleFileIO(path)
    try:
        for name in ('Workbook', 'WORKBOOK', 'workbook'):
            if ole.exists(name):
                return ole.openstream(name).read()
    finally:
        ole.close()
    raise SystemExit('no Workbook stream in %s' % path)


def records(data):
    return drawing_walker.biff_records(data)


def substreams(recs):
    """For each record, the number of the top-level substream it lies in (0 the globals, 1 the
    first sheet, ...; an embedded chart's records count in the sheet around it), and the header
    offsets of the substreams' BOF records."""
    owner, starts, depth = [], [], 0
    for pos, number, _ in recs:
        if number == BOF:
            if depth == 0:
                starts.append(pos)
            depth += 1
        owner.append(len(starts) - 1)
        if number == EOF_ and depth > 0:
            depth -= 1
    return owner, starts


def group_data(data, recs):
    """The drawing group's data (MSODRAWINGGROUP and the CONTINUE records after it) and the
    bytes it occupies in the stream."""
    for i, (pos, number, length) in enumerate(recs):
        if number != MSODRAWINGGROUP:
            continue
        out = bytearray(data[pos + 4:pos + 4 + length])
        size = 4 + length
        j = i + 1
        while j < len(recs) and recs[j][1] in (CONTINUE, MSODRAWINGGROUP):
            p, _, l = recs[j]
            out += data[p + 4:p + 4 + l]
            size += 4 + l
            j += 1
        return bytes(out), size
    return None, 0


def entries(group):
    """(position, body position, length) of each blip store entry record of the drawing group."""
    pos = 0
    while group is not None and pos + 8 <= len(group):
        ver, typ, length = struct.unpack_from('<HHI', group, pos)
        body = pos + 8
        if ver & 0xF == 0xF:
            pos = body
            continue
        if typ == 0xF007:
            yield pos, body, length
        pos = body + length


def check_group(group, bad):
    with contextlib.redirect_stdout(io.StringIO()):
        if not drawing_walker.walk(group, -1):
            bad.append('group container length')
    for pos, body, length in entries(group):
        if length < 36:
            bad.append('BSE at %d shorter than an entry' % pos)
            continue
        size = struct.unpack_from('<I', group, body + 20)[0]
        name = group[body + 33]
        rest = length - 36 - name
        if rest <= 0:
            continue
        if rest < 8:
            bad.append('BSE at %d: %d bytes of blip' % (pos, rest))
            continue
        blip_len = struct.unpack_from('<I', group, body + 36 + name + 4)[0]
        if size != rest or blip_len + 8 != rest:
            bad.append('BSE at %d: length %d, size %d, blip %d' % (pos, length, size, blip_len + 8))


def blips(group):
    """The blip of each blip store entry of the drawing group, None where there is none."""
    out = []
    for _, body, length in entries(group):
        name = group[body + 33] if length > 33 else 0
        out.append(group[body + 36 + name:body + length] if length > 36 + name else None)
    return out


def pixels(path):
    from PIL import Image
    data = workbook_stream(path)
    group, _ = group_data(data, records(data))
    for n, blip in enumerate(blips(group), 1):
        if blip is None:
            print('%d none' % n)
            continue
        digest = hashlib.sha256(blip[8:]).hexdigest()
        for signature in (b'\x89PNG', b'\xff\xd8\xff'):
            at = blip.find(signature, 8, 8 + 34)
            if at >= 0:
                with Image.open(io.BytesIO(blip[at:])) as picture:
                    picture = picture.convert('RGBA')
                    digest = hashlib.sha256(picture.tobytes() + repr(picture.size).encode()).hexdigest()
                break
        print('%d %s' % (n, digest[:32]))
    return 0


def check(path):
    data = workbook_stream(path)
    recs = records(data)
    at = {pos: number for pos, number, _ in recs}
    bad = []
    try:
        book = xlrd.open_workbook(path)
        for i, sheet in enumerate(book.sheets()):
            cells = repr([[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)])
            print('sheet %d %s %s' % (i, sheet.name.encode('utf-8').hex(),
                                      hashlib.sha256(cells.encode()).hexdigest()[:16]))
    except Exception as e:  # xlrd's own errors and those of a stream it chokes on
        print('xlrd %s' % str(e).replace('\n', ' '))
    owner, starts = substreams(recs)
    sheets = 0
    for i, (pos, number, length) in enumerate(recs):
        body = data[pos + 4:pos + 4 + length]
        if number == BOUNDSHEET and length >= 4:
            target = struct.unpack_from('<I', body)[0]
            print('boundsheet %d' % target)
            sheets += 1
            if at.get(target) != BOF:
                bad.append('BOUNDSHEET at %d points to %d, no BOF' % (pos, target))
            elif sheets >= len(starts) or starts[sheets] != target:
                bad.append('BOUNDSHEET at %d points to %d, not the BOF of sheet %d' % (pos, target, sheets))
        elif number == INDEX and length >= 16:
            words = struct.unpack_from('<%dI' % ((length - 12) // 4), body, 12)
            mine = [j for j in range(len(recs)) if owner[j] == owner[i]]
            if words[0] and at.get(words[0]) != DEFCOLWIDTH:
                bad.append('INDEX at %d: %d is no DEFCOLWIDTH' % (pos, words[0]))
            elif words[0] and all(recs[j][0] != words[0] for j in mine):
                bad.append('INDEX at %d: %d is the DEFCOLWIDTH of another sheet' % (pos, words[0]))
            for w in words[1:]:
                if at.get(w) != DBCELL:
                    bad.append('INDEX at %d: %d is no DBCELL' % (pos, w))
            cells = [recs[j][0] for j in mine if recs[j][1] == DBCELL]
            if list(words[1:]) != cells and all(at.get(w) == DBCELL for w in words[1:]):
                bad.append('INDEX at %d: DBCELL positions %s, its sheet has them at %s'
                           % (pos, list(words[1:]), cells))
        elif number == DBCELL and length >= 4:
            first = struct.unpack_from('<I', body)[0]
            if first and at.get(pos - first) != ROW:
                bad.append('DBCELL at %d: its first row %d bytes before it is no ROW' % (pos, first))
        elif number == EXTSST and length >= 10:
            # The records that may hold a bucket's first string: the SST before it and the
            # CONTINUE records between them.
            holders = []
            j = i - 1
            while j >= 0 and recs[j][1] == CONTINUE:
                holders.append(recs[j][0])
                j -= 1
            if j >= 0 and recs[j][1] == SST:
                holders.append(recs[j][0])
            stored = []
            for k in range((length - 2) // 8):
                ib, cb = struct.unpack_from('<IH', body, 2 + 8 * k)
                stored.append(ib)
                if ib - cb not in holders:
                    bad.append('EXTSST at %d: bucket %d at %d (offset %d) outside SST' % (pos, k, ib, cb))
            print('extsst %s' % ' '.join(str(s) for s in stored))
        elif number == MSODRAWING and data[pos + 6:pos + 8] == b'\x02\xf0':
            with contextlib.redirect_stdout(io.StringIO()):
                if not drawing_walker.walk(drawing_walker.drawing_bytes(data, recs, i), i):
                    bad.append('drawing at %d: container length' % pos)
    group, size = group_data(data, recs)
    print('group %d' % size)
    if group is not None:
        check_group(group, bad)
    for b in bad:
        print('bad %s' % b)
    return 1 if bad else 0


def streams(path):
    ole = olefile.OleFileIO(path)
    try:
        out = []
        for entry in ole.listdir(streams=True, storages=False):
            name = '/'.join(entry)
            content = ole.openstream(entry).read()
            out.append((name, hashlib.sha256(content).hexdigest(), len(content)))
        for name, digest, size in sorted(out):
            print('%s %d %s' % (digest, size, name.encode('utf-8').hex()))
    finally:
        ole.close()
    return 0


def main():
    commands = {'check': check, 'streams': streams, 'pixels': pixels}
    if len(sys.argv) != 3 or sys.argv[1] not in commands:
        sys.stderr.write(__doc__)
        return 2
    return commands[sys.argv[1]](sys.argv[2])


if __name__ == '__main__':
    sys.exit(main())
