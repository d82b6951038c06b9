#!/usr/bin/python3
"""Builds and inspects zip files for the zip archive tests, independently of the engine.

  ziptool.py make OUT ENTRIES.json  ENTRIES: a list of entries {"name", "data" (text), "hex" (bytes) or "zeros"
                                  (a count of zero bytes), "method" (0, 8 or 12; default 8),
                                  "date" [y, m, d, H, M, S], "flags" (extra general-purpose bits),
                                  "level" (the deflate level, 1 to 9; default zlib's 6),
                                  "rawname" (hex: the name's bytes as stored, replacing "name")}
  ziptool.py bomb OUT SIZE [DECLARED]  one deflated entry "bomb.bin" of SIZE zero bytes; with
                                  DECLARED, the headers claim that uncompressed size instead
  ziptool.py many OUT COUNT       COUNT stored entries e00000.txt, ... holding their own names
  ziptool.py info ZIP             one line per entry, in archive order, tab-separated: name, CRC,
                                  method, compressed size, size, date, SHA-1 of the raw stored
                                  bytes, SHA-1 of the data; then "TEST OK" or "TEST BAD <name>"
"""
import hashlib
import json
import struct
import sys
import zipfile

METHODS = {0: zipfile.ZIP_STORED, 8: zipfile.ZIP_DEFLATED, 12: zipfile.ZIP_BZIP2}


def make(out, list_path):
    with open(list_path, encoding='utf-8') as f:
        entries = json.load(f)
    renames = []
    flags = [e.get('flags', 0) for e in entries]
    with zipfile.ZipFile(out, 'w') as zf:
        for e in entries:
            # A raw name is written as a placeholder of as many bytes, patched afterwards.
            name = e['name'] if 'rawname' not in e else '~' * len(bytes.fromhex(e['rawname']))
            info = zipfile.ZipInfo(name, tuple(e.get('date', (2020, 5, 17, 10, 20, 30))))
            info.compress_type = METHODS[e.get('method', 8)]
            if 'hex' in e:
                data = bytes.fromhex(e['hex'])
            else:
                data = e['data'].encode('utf-8') if 'data' in e else bytes(e.get('zeros', 0))
            zf.writestr(info, data, compresslevel=e.get('level'))
            if 'rawname' in e:
                renames.append((name.encode('ascii'), bytes.fromhex(e['rawname'])))
    with open(out, 'rb') as f:
        content = bytearray(f.read())
    for placeholder, raw in renames:
        assert content.count(placeholder) == 2, 'the placeholder must stand once in each header'
        content = content.replace(placeholder, raw)
    # zipfile sets the general-purpose flags itself: extra bits go into both headers afterwards.
    central = struct.unpack_from('<I', content, content.rfind(b'PK\x05\x06') + 16)[0]
    for extra in flags:
        local = struct.unpack_from('<I', content, central + 42)[0]
        for at in (local + 6, central + 8):
            struct.pack_into('<H', content, at, struct.unpack_from('<H', content, at)[0] | extra)
        central += 46 + sum(struct.unpack_from('<HHH', content, central + 28))
    with open(out, 'wb') as f:
        f.write(content)


def bomb(out, size, declared=None):
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as zf:
        zf.writestr('bomb.bin', bytes(size))
    if declared is None:
        return
    with open(out, 'r+b') as f:
        content = bytearray(f.read())
        struct.pack_into('<I', content, 22, declared)  # local header
        central = content.rfind(b'PK\x01\x02')
        struct.pack_into('<I', content, central + 24, declared)
        f.seek(0)
        f.write(content)


def many(out, count):
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as zf:
        for i in range(count):
            name = 'e%05d.txt' % i
            zf.writestr(name, name)


def info(path):
    with zipfile.ZipFile(path) as zf, open(path, 'rb') as raw:
        for i in zf.infolist():
            raw.seek(i.header_offset)
            header = raw.read(30)
            name_length, extra_length = struct.unpack('<HH', header[26:30])
            raw.seek(i.header_offset + 30 + name_length + extra_length)
            stored = raw.read(i.compress_size)
            print('\t'.join([i.filename, '%08x' % i.CRC, str(i.compress_type), str(i.compress_size),
                             str(i.file_size), '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time,
                             hashlib.sha1(stored).hexdigest(), hashlib.sha1(zf.read(i)).hexdigest()]))
        bad = zf.testzip()
        print('TEST OK' if bad is None else 'TEST BAD ' + bad)


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'make':
        make(sys.argv[2], sys.argv[3])
    elif command == 'bomb':
        bomb(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else None)
    elif command == 'many':
        many(sys.argv[2], int(sys.argv[3]))
    elif command == 'info':
        info(sys.argv[2])
    else:
        sys.exit('unknown command ' + command)
