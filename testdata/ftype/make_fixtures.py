#!/usr/bin/python3
"""Writes the small files of the file-type and Office-version tests, independently of the engine.

  make_fixtures.py < LIST.json     LIST: a list of files to write, each an object with "path" and
                                   one of
                                     "zip": [[entry name, text], ...]  a deflated zip archive
                                     "image": "jpeg" | "png"          a 16x16 picture (PIL)
                                     "addzip": [source, [[name, text], ...]]
                                                                      a copy of the zip archive
                                                                      source with entries added
"""
import json
import shutil
import sys
import zipfile


def write_zip(path, entries, mode='w'):
    with zipfile.ZipFile(path, mode, zipfile.ZIP_DEFLATED) as zf:
        for name, text in entries:
            zf.writestr(name, text.encode('utf-8'))


def write_image(path, kind):
    from PIL import Image
    picture = Image.new('RGB', (16, 16))
    for x in range(16):
        for y in range(16):
            picture.putpixel((x, y), (x * 16, y * 16, 128))
    picture.save(path, 'JPEG' if kind == 'jpeg' else 'PNG')


def main():
    for item in json.load(sys.stdin):
        path = item['path']
        if 'zip' in item:
            write_zip(path, item['zip'])
        elif 'image' in item:
            write_image(path, item['image'])
        elif 'addzip' in item:
            source, entries = item['addzip']
            shutil.copyfile(source, path)
            write_zip(path, entries, 'a')
        else:
            raise SystemExit('unknown fixture: %r' % item)


if __name__ == '__main__':
    main()
