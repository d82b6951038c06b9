#!/usr/bin/python3
"""Makes the PowerPoint 97-2003 fixtures of the presentation-stream tests.

Builds small OpenDocument presentations with the helpers of ../drawing/make_fixtures.py,
lets LibreOffice save them as .ppt (a profile of its own per run) and copies the result
without its thumbnail:

    /usr/bin/python3 testdata/ppt/make_fixtures.py

Writes, beside this script:
  shared_pictures.ppt  two slides: a PNG, a JPEG and a cropped copy of the JPEG on the first, the
                same PNG again on the second (one blip store, pictures shared)
  text.ppt      one slide with a text box only (no pictures)
"""
import io
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'drawing'))
import make_fixtures as drawing  # noqa: E402


def jpeg(size=(64, 48)):
    img = Image.new('RGB', size, (30, 120, 60))
    for x in range(size[0]):
        img.putpixel((x, (x * 3) % size[1]), (250, 250, 250))
    buf = io.BytesIO()
    img.save(buf, 'JPEG', quality=80)
    return buf.getvalue()


def main():
    pictures = {'green.png': drawing.png((40, 200, 40), (40, 30)), 'photo.jpg': jpeg()}
    slide1 = (drawing.image('green.png', 1, 1, 6, 4)
              + drawing.image('photo.jpg', 8, 1, 6, 4)
              + drawing.image('photo.jpg', 1, 8, 6, 4, 'crop'))
    slide2 = drawing.image('green.png', 3, 3, 8, 6) + drawing.textbox(2, 12, 10, 2, 'Second slide')
    drawing.convert('shared_pictures', drawing.odp([slide1, slide2], pictures), HERE)
    drawing.convert('text', drawing.odp([drawing.textbox(2, 2, 12, 3, 'Only text')], {}), HERE)


if __name__ == '__main__':
    main()
