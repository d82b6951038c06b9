#!/usr/bin/python3
"""Makes the JPEG fixtures of the picture codec tests (run with /usr/bin/python3: needs PIL).

  cmyk_app13_icc.jpg  16 x 8 CMYK (Adobe) JPEG written by PIL, with these segments spliced in
                      after its own header segments, in this order:
                        APP13  APP13_FIRST
                        APP2   ICC_PROFILE marker 2 of 2 (the last 70000 - 65519 profile bytes)
                        APP1   EXIF
                        APP13  APP13_SECOND
                        APP1   "Exif", 0, "X" ...   (not a real Exif identifier)
                        APP2   ICC_PROFILE marker 1 of 2 (the first 65519 profile bytes)
                        APP2   FPXR
                      The ICC profile is 70000 bytes; byte i is (i * 131 + 17) % 251.
  grey.jpg            16 x 16 grey, pixel (x, y) = 16 * x
  rgb.jpg             16 x 16 YCbCr, every pixel (200, 100, 50)
  progressive.jpg     32 x 32 progressive YCbCr, every pixel (30, 60, 220)
"""
import io
import os
import struct

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

APP13_FIRST = b"Photoshop 3.0\x00" + b"8BIM\x04\x04\x00\x00\x00\x00\x00\x04" + bytes(range(4))
APP13_SECOND = b"Photoshop 3.0\x00" + b"8BIM\x04\x25\x00\x00\x00\x00\x00\x06second"
EXIF = b"Exif\x00\x00" + b"MM\x00\x2a\x00\x00\x00\x08\x00\x00"
NOT_EXIF = b"Exif\x00X" + b"other bytes"
FPXR = b"FPXR\x00" + b"\x00\x01flashpix"
ICC_LENGTH = 70000
ICC_PER_MARKER = 65519


def icc_profile():
    return bytes((i * 131 + 17) % 251 for i in range(ICC_LENGTH))


def segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data


def icc_marker(number, count, part):
    return segment(0xE2, b"ICC_PROFILE\x00" + bytes([number, count]) + part)


def after_header_segments(jpeg):
    """Offset just after SOI and the APPn segments the encoder wrote."""
    pos = 2
    while jpeg[pos] == 0xFF and 0xE0 <= jpeg[pos + 1] <= 0xEF:
        pos += 2 + struct.unpack(">H", jpeg[pos + 2:pos + 4])[0]
    return pos


def save(name, image, **options):
    buf = io.BytesIO()
    image.save(buf, "JPEG", **options)
    return buf.getvalue()


def main():
    cmyk = save("cmyk", Image.new("CMYK", (16, 8), (40, 120, 200, 30)), quality=95)
    profile = icc_profile()
    extra = (segment(0xED, APP13_FIRST)
             + icc_marker(2, 2, profile[ICC_PER_MARKER:])
             + segment(0xE1, EXIF)
             + segment(0xED, APP13_SECOND)
             + segment(0xE1, NOT_EXIF)
             + icc_marker(1, 2, profile[:ICC_PER_MARKER])
             + segment(0xE2, FPXR))
    at = after_header_segments(cmyk)
    with open(os.path.join(HERE, "cmyk_app13_icc.jpg"), "wb") as f:
        f.write(cmyk[:at] + extra + cmyk[at:])

    grey = Image.new("L", (16, 16))
    grey.putdata([16 * x for y in range(16) for x in range(16)])
    with open(os.path.join(HERE, "grey.jpg"), "wb") as f:
        f.write(save("grey", grey, quality=95))
    with open(os.path.join(HERE, "rgb.jpg"), "wb") as f:
        f.write(save("rgb", Image.new("RGB", (16, 16), (200, 100, 50)), quality=95))
    with open(os.path.join(HERE, "progressive.jpg"), "wb") as f:
        f.write(save("prog", Image.new("RGB", (32, 32), (30, 60, 220)), quality=90, progressive=True))


if __name__ == "__main__":
    main()
