#!/usr/bin/python3
"""Checks the inline picture blocks of a Word 97-2003 file on its own (python3-olefile and
python3-pil), as a check of the blocks the engine writes:

    /usr/bin/python3 inline_blocks.py <file.doc>

Finds every picture run of the character pages (sprmCPicLocation without sprmCFOle2 and without
sprmCFData after it) and prints, for each distinct location, one line:
    block <location> <lcb> <cbHeader> <shape container size> <BSE length> <BLIP size> <width> <height> <verdict>
where the verdict is "ok" when the block is a PICF header, one shape container, one BSE record
whose length is its 36-byte body, its name and the BLIP record, the lcb counts exactly those,
and the BLIP's picture decodes; otherwise what is wrong.
"""
import io
import os
import struct
import sys

import olefile
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doc_walker import character_runs, fib_words, sprm_walk  # noqa: E402


def u16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def header(b, o):
    """The record header at o, or None when the bytes end before it."""
    if o + 8 > len(b):
        return None
    ver_inst, rec_type, length = struct.unpack_from('<HHI', b, o)
    return ver_inst & 0xF, ver_inst >> 4, rec_type, length


def picture_locations(main, table):
    found = []
    for _, chpx in character_runs(main, table, fib_words(main)):
        kind, location, _ = sprm_walk(main, chpx)
        if kind == 'picture' and location not in found:
            found.append(location)
    return found


def check(data, loc):
    # Every read is checked against the end of "Data": a block may end the stream exactly
    # (one holding its shape alone, its picture in the blip store, may be its last bytes).
    if loc + 6 > len(data):
        return (0, 0, 0, 0, 0, 0, 0, 'picture header past the end of Data')
    lcb = u32(data, loc)
    cb = u16(data, loc + 4)
    at = loc + cb
    h = header(data, at)
    if h is None or h[2] != 0xF004 or h[0] != 0xF:
        return (lcb, cb, 0, 0, 0, 0, 0, 'no shape container')
    container = 8 + h[3]
    at += container
    h = header(data, at)
    if h is None or h[2] != 0xF007:
        return (lcb, cb, container, 0, 0, 0, 0, 'no BSE')
    bse_length = h[3]
    body = at + 8
    if body + 36 > len(data):
        return (lcb, cb, container, bse_length, 0, 0, 0, 'BSE past the end of Data')
    cb_name = data[body + 33]
    blip = body + 36 + cb_name
    h = header(data, blip)
    if h is None:
        return (lcb, cb, container, bse_length, 0, 0, 0, 'BLIP past the end of Data')
    _, blip_instance, blip_type, blip_length = h
    blip_size = 8 + blip_length
    result = [lcb, cb, container, bse_length, blip_size, 0, 0]
    if bse_length != 36 + cb_name + blip_size:
        return tuple(result + ['BSE length is not its body, name and BLIP'])
    if lcb != cb + container + 8 + bse_length:
        return tuple(result + ['lcb does not count the block'])
    if blip + blip_size > len(data):
        return tuple(result + ['BLIP past the end of Data'])
    if u32(data, body + 20) != blip_size:
        return tuple(result + ['entry size is not the BLIP size'])
    # JPEG (0xF01D, 0xF02A) and PNG (0xF01E): one or two identifiers, then a tag byte.
    uids = 2 if (blip_instance ^ {0xF01D: 0x46A, 0xF02A: 0x46A, 0xF01E: 0x6E0}.get(blip_type, -1)) == 1 else 1
    if blip_type not in (0xF01D, 0xF01E, 0xF02A):
        return tuple(result + ['BLIP type %#x' % blip_type])
    start = blip + 8 + 16 * uids + 1
    try:
        picture = Image.open(io.BytesIO(data[start:blip + blip_size]))
        picture.load()
    except Exception as e:  # noqa: BLE001 - any failure to decode is the verdict
        return tuple(result + ['BLIP does not decode: %s' % e])
    result[5], result[6] = picture.size
    return tuple(result + ['ok'])


def main():
    ole = olefile.OleFileIO(sys.argv[1])
    main_stream = ole.openstream('WordDocument').read()
    table = ole.openstream('1Table' if main_stream[0x0B] & 0x02 else '0Table').read()
    data = ole.openstream('Data').read()
    for loc in picture_locations(main_stream, table):
        print('block', loc, *check(data, loc))
    ole.close()


if __name__ == '__main__':
    main()
