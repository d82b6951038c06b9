#!/usr/bin/python3
"""Checks a Word 97-2003 file on its own (python3-olefile), as a judge of the files the engine
writes:

    /usr/bin/python3 doc_check.py <file.doc>

Prints, one item a line:
    stream <path> <sha1> <size>     every stream of the compound file ("ObjectPool/_1/..." paths)
    storage <path>                  every storage
    blip <foDelay> <size>           every valid blip store entry
    picture <location>              every inline picture block in "Data"
    field <table offset of flt> <flt>   every field-begin character of the main text
    bad <what is wrong>             every fault found
and exits 1 when it found a fault, 0 otherwise. An encrypted file is listed only.

The faults looked for: a FIB fc/lcb pair reaching past the end of the table stream; a drawing
content (drawing group, then drawing containers each behind its label byte) whose records do
not fill lcbDggInfo exactly, or whose containers are not filled exactly by their children; a
valid blip store entry whose foDelay is not at a BLIP record of the entry's size inside
"WordDocument"; an inline picture block that is not a PICF header, a shape container and a blip
store entry with its BLIP counted exactly by the block's lcb; a picture or data run of a
character page, or a table or huge-paragraph reference of a paragraph page, pointing outside
"Data"; a picture character that is an object run whose storage "ObjectPool/_<number>" is
missing.
"""
import hashlib
import os
import struct
import sys

import olefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from doc_walker import character_runs, fib_words, sprm_walk  # noqa: E402
from inline_blocks import check as check_block  # noqa: E402

BAD = []

# Paragraph sprms whose operand is an offset into "Data".
DATA_SPRMS = (0x646B, 0x6645, 0x6646)


def u16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def bad(text):
    BAD.append(text)


def header(b, o):
    if o + 8 > len(b):
        return None
    ver_inst, rec_type, length = struct.unpack_from('<HHI', b, o)
    return ver_inst & 0xF, ver_inst >> 4, rec_type, length


def fill(table, start, end, where):
    """Walks records from start; containers are entered. True when they end exactly at end."""
    pos = start
    while pos < end:
        h = header(table, pos)
        if h is None:
            bad('%s: record header past the stream at %d' % (where, pos))
            return False
        ver, _, rec_type, length = h
        if ver == 0xF:
            if not fill(table, pos + 8, pos + 8 + length, '%s/%#x' % (where, rec_type)):
                return False
        pos += 8 + length
    if pos != end:
        bad('%s: records end at %d, not %d' % (where, pos, end))
        return False
    return True


def check_pairs(words, table):
    for k in range(len(words) // 2):
        fc, lcb = words[2 * k], words[2 * k + 1]
        # Word 174 holds the time of the last save, not an offset.
        if 2 * k == 174 or lcb == 0:
            continue
        if fc + lcb > len(table):
            bad('pair %d: fc %d lcb %d past the table stream (%d bytes)' % (k, fc, lcb, len(table)))


def check_drawings(words, table, main):
    fc, lcb = words[100], words[101]
    if lcb == 0:
        return
    end = fc + lcb
    h = header(table, fc)
    if h is None or h[2] != 0xF000:
        bad('no drawing group at fcDggInfo %d' % fc)
        return
    group_end = fc + 8 + h[3]
    if not fill(table, fc + 8, group_end, 'drawing group'):
        return
    check_blip_store(table, fc + 8, group_end, main)
    pos = group_end
    while pos < end:
        # The label byte, then a drawing container.
        h = header(table, pos + 1)
        if h is None or h[2] != 0xF002:
            bad('no drawing container at %d' % (pos + 1))
            return
        if not fill(table, pos + 9, pos + 9 + h[3], 'drawing container'):
            return
        pos += 1 + 8 + h[3]
    if pos != end:
        bad('drawings end at %d, lcbDggInfo says %d' % (pos, end))


def check_blip_store(table, start, end, main):
    pos = start
    while pos < end:
        ver, _, rec_type, length = header(table, pos)
        if rec_type == 0xF001:
            entry = pos + 8
            while entry < pos + 8 + length:
                _, _, t, entry_length = header(table, entry)
                if t == 0xF007:
                    body = entry + 8
                    win, mac = table[body], table[body + 1]
                    size, cref, delay = u32(table, body + 20), u32(table, body + 24), u32(table, body + 28)
                    if win and mac and cref and delay != 0xFFFFFFFF:
                        print('blip', delay, size)
                        b = header(main, delay)
                        if b is None or not 0xF018 <= b[2] <= 0xF117:
                            bad('entry at %d: no BLIP at foDelay %d' % (body, delay))
                        elif 8 + b[3] != size or delay + size > len(main):
                            bad('entry at %d: BLIP at %d is %d bytes, the entry says %d' % (body, delay, 8 + b[3], size))
                entry += 8 + entry_length
        pos += 8 + (0 if ver == 0xF and rec_type != 0xF001 else length)


def check_characters(words, main, table, data, objects):
    seen = set()
    for first, chpx in character_runs(main, table, words):
        kind, location, _ = sprm_walk(main, chpx)
        # A picture character that is an object run shows the object from its storage.
        if kind == 'ole' and main[first] == 1 and '_%d' % location not in objects:
            bad('object run at %d names no storage: _%d' % (chpx, location))
            continue
        # A picture location counts on a picture character (0x01) only: Word leaves it on the
        # CHPX of field separators and ends too, where nothing reads it.
        if kind == 'picture' and main[first] != 1:
            continue
        if kind not in ('picture', 'data') or location in seen:
            continue
        seen.add(location)
        if data is None or location + 4 > len(data) or location + u32(data, location) > len(data):
            bad('%s run at %d points outside Data: %d' % (kind, chpx, location))
            continue
        # A block of shape records (mm MM_SHAPE); other blocks (a file name first, or a
        # metafile or bitmap directly) are judged by their bounds alone.
        if kind == 'picture' and u16(data, location + 6) == 0x64:
            print('picture', location)
            verdict = check_block(data, location)
            lcb, cb, container = verdict[0], verdict[1], verdict[2]
            # Metafiles and other pictures PIL does not decode are judged by their structure,
            # which was checked before their type; a block may hold its shape alone (its
            # picture in the blip store).
            shape_only = verdict[-1] == 'no BSE' and lcb == cb + container
            if verdict[-1] != 'ok' and not verdict[-1].startswith('BLIP type') and not shape_only:
                bad('picture block at %d: %s' % (location, verdict[-1]))


def sprm_size(code, grpprl, pos):
    spra = code >> 13
    if code == 0xD608:
        return 2 + u16(grpprl, pos) - 1
    if code == 0xC615 and grpprl[pos] == 255:
        deletes = grpprl[pos + 1]
        adds = grpprl[pos + 2 + 4 * deletes]
        return 1 + 1 + 4 * deletes + 1 + 3 * adds
    if spra == 6:
        return 1 + grpprl[pos]
    return {0: 1, 1: 1, 2: 2, 3: 4, 4: 2, 5: 2, 7: 3}[spra]


def check_paragraphs(words, main, table, data):
    fc, lcb = words[26], words[27]
    n = (lcb - 4) // 8 if lcb >= 12 else 0
    for i in range(n):
        page = (u32(table, fc + 4 * (n + 1) + 4 * i) & 0x3FFFFF) * 512
        crun = main[page + 511]
        for r in range(crun):
            b = main[page + 4 * (crun + 1) + 13 * r]
            if b == 0:
                continue
            at = page + 2 * b
            cb = main[at]
            if cb == 0:
                start, length = at + 2, 2 * main[at + 1]
            else:
                start, length = at + 1, 2 * cb - 1
            grpprl = main[start:start + length]
            pos = 2  # behind the style index
            while pos + 2 <= len(grpprl):
                code = u16(grpprl, pos)
                pos += 2
                try:
                    size = sprm_size(code, grpprl, pos)
                except IndexError:
                    break
                if code in DATA_SPRMS and pos + 4 <= len(grpprl):
                    offset = u32(grpprl, pos)
                    if data is None or offset + 2 > len(data) or offset + 2 + u16(data, offset) > len(data):
                        bad('paragraph at %d: sprm %#x points outside Data: %d' % (at, code, offset))
                pos += size


def list_fields(words, table):
    fc, lcb = words[32], words[33]
    if lcb < 4:
        return
    n = (lcb - 4) // 6
    for i in range(n):
        fld = fc + 4 * (n + 1) + 2 * i
        if table[fld] & 0x1F == 0x13:
            print('field', fld + 1, table[fld + 1])


def main():
    ole = olefile.OleFileIO(sys.argv[1])
    for entry in sorted(ole.listdir(streams=True, storages=True)):
        path = '/'.join(entry)
        if ole.get_type(entry) == olefile.STGTY_STORAGE:
            print('storage', path.encode('unicode_escape').decode().replace(' ', '_'))
        else:
            content = ole.openstream(entry).read()
            print('stream', path.encode('unicode_escape').decode().replace(' ', '_'), hashlib.sha1(content).hexdigest(), len(content))
    main_stream = ole.openstream('WordDocument').read()
    if main_stream[0x0B] & 0x01:
        ole.close()
        return 0
    table_name = '1Table' if main_stream[0x0B] & 0x02 else '0Table'
    if not ole.exists(table_name):
        bad('no table stream ' + table_name)
    else:
        table = ole.openstream(table_name).read()
        data = ole.openstream('Data').read() if ole.exists('Data') else None
        words = fib_words(main_stream)
        check_pairs(words, table)
        check_drawings(words, table, main_stream)
        objects = {entry[1] for entry in ole.listdir(streams=False, storages=True)
                   if len(entry) == 2 and entry[0] == 'ObjectPool'}
        check_characters(words, main_stream, table, data, objects)
        check_paragraphs(words, main_stream, table, data)
        list_fields(words, table)
    ole.close()
    for text in BAD:
        print('bad', text)
    return 1 if BAD else 0


if __name__ == '__main__':
    sys.exit(main())
