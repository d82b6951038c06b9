#!/usr/bin/python3
"""Reads the structures of a Word 97-2003 file on its own (python3-olefile), as a check of the
engine's reading:

    /usr/bin/python3 doc_walker.py <file.doc>

Prints, one item a line:
    fib <nFib> <fibRgW[1]> <csw> <cslw> <cbRgFcLcb> <fcMin as stored> <fcMin in use> <byte 0x0A> <byte 0x0B>
    fclcb <word> <value>              for every fc/lcb word of the FIB
    (an encrypted file: the fib line only; what follows the FIB's first 68 bytes is ciphered)
    table <name of the table stream>
    piece <first cp> <end cp> <fc field>
    fspa <spid> <left> <top> <right> <bottom>     main text, then headers
    chpxpage <page>                   the character property pages of the bin table
    papxpage <page>
    run <stream offset of the CHPX> <picture|data|ole|plain> <location> <offset of the location>
                                      every run of the character pages that has a CHPX
    object <storage name>             the ObjectPool storages
"""
import struct
import sys

import olefile


def u16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def fib_words(main):
    """The fc/lcb words of the FIB, every pair it carries."""
    csw = u16(main, 0x20)
    cslw = u16(main, 0x22 + 2 * csw)
    rglw = 0x22 + 2 * csw + 2
    pairs = u16(main, rglw + 4 * cslw)
    blob = rglw + 4 * cslw + 2
    return [u32(main, blob + 4 * i) for i in range(2 * pairs)]


def character_runs(main, table, words):
    """Every run of the character pages that has a CHPX: (its first FC, the CHPX's offset)."""
    fc, lcb = words[24], words[25]
    n = (lcb - 4) // 8 if lcb >= 12 else 0
    for i in range(n):
        page = (u32(table, fc + 4 * (n + 1) + 4 * i) & 0x3FFFFF) * 512
        crun = main[page + 511]
        for r in range(crun):
            rgb = main[page + 4 * (crun + 1) + r]
            if rgb != 0:
                yield u32(main, page + 4 * r), page + 2 * rgb


def sprm_walk(main, at):
    """Classifies one CHPX: picture location, then whether the run is an object, a data run
    or a picture, by the order in which the three sprms appear."""
    cb = main[at]
    pos, end = at + 1, at + 1 + cb
    seen = []           # (kind, value, offset) in order
    while pos + 2 <= end:
        code = u16(main, pos)
        pos += 2
        spra = code >> 13
        ispmd = code & 0x1FF
        if ispmd == 3:
            if pos + 4 > end:
                break
            seen.append(('loc', u32(main, pos), pos))
            pos += 4
            continue
        if ispmd == 10:
            seen.append(('ole', 0, 0))
        elif ispmd == 6:
            seen.append(('data', 0, 0))
        if spra == 6:
            if pos >= end:
                break
            size = 1 + main[pos]
        else:
            size = {0: 1, 1: 1, 2: 2, 3: 4, 4: 2, 5: 2, 7: 3}[spra]
        if pos + size > end:
            break
        pos += size
    locs = [i for i, s in enumerate(seen) if s[0] == 'loc']
    location, offset = (seen[locs[-1]][1], seen[locs[-1]][2]) if locs else (0, 0)
    if any(s[0] == 'ole' for s in seen):
        kind = 'ole'
    elif locs and any(s[0] == 'data' for s in seen[locs[0] + 1:]):
        kind = 'data'
    elif locs:
        kind = 'picture'
    else:
        kind = 'plain'
    return kind, location, offset


def main():
    ole = olefile.OleFileIO(sys.argv[1])
    main = ole.openstream('WordDocument').read()
    nfib = u16(main, 2)
    csw = u16(main, 0x20)
    rgw = 0x22
    cslw = u16(main, rgw + 2 * csw)
    rglw = rgw + 2 * csw + 2
    pairs = u16(main, rglw + 4 * cslw)
    blob = rglw + 4 * cslw + 2
    fcmin = u32(main, 0x18)
    used = fcmin + 512 if main[fcmin] == 0 else fcmin
    magic = u16(main, rgw + 2) if csw > 1 else 0
    print('fib', nfib, magic, csw, cslw, pairs, fcmin, used, main[0x0A], main[0x0B])
    if main[0x0B] & 0x01:
        ole.close()
        return
    words = fib_words(main)
    for i, w in enumerate(words):
        print('fclcb', i, w)
    name = '1Table' if main[0x0B] & 0x02 else '0Table'
    print('table', name)
    table = ole.openstream(name).read()

    fc, lcb = words[66], words[67]
    pos = fc
    while pos < fc + lcb and table[pos] == 1:
        pos += 3 + u16(table, pos + 1)
    if pos < fc + lcb and table[pos] == 2:
        size = u32(table, pos + 1)
        n = size // 12
        cps = [struct.unpack_from('<i', table, pos + 5 + 4 * i)[0] for i in range(n + 1)]
        for i in range(n):
            pcd = pos + 5 + 4 * (n + 1) + 8 * i
            print('piece', cps[i], cps[i + 1], u32(table, pcd + 2))

    for fcw in (80, 82):
        fc, lcb = words[fcw], words[fcw + 1]
        if fc == 0 or lcb == 0:
            continue
        n = (lcb - 4) // 30
        for i in range(n):
            at = fc + 4 * (n + 1) + 26 * i
            print('fspa', *struct.unpack_from('<iiiii', table, at))

    for label, fcw in (('chpxpage', 24), ('papxpage', 26)):
        fc, lcb = words[fcw], words[fcw + 1]
        n = (lcb - 4) // 8 if lcb >= 12 else 0
        pages = [u32(table, fc + 4 * (n + 1) + 4 * i) & 0x3FFFFF for i in range(n)]
        for p in pages:
            print(label, p)
        if label != 'chpxpage':
            continue
        for p in pages:
            page = p * 512
            crun = main[page + 511]
            for i in range(crun):
                rgb = main[page + 4 * (crun + 1) + i]
                if rgb == 0:
                    continue
                at = page + 2 * rgb
                kind, location, offset = sprm_walk(main, at)
                print('run', at, kind, location, offset)

    if ole.exists('ObjectPool'):
        for entry in ole.listdir(streams=False, storages=True):
            if len(entry) == 2 and entry[0] == 'ObjectPool':
                print('object', entry[1])
    ole.close()


if __name__ == '__main__':
    main()
