#!/usr/bin/python3
# Generates the picture fixtures of the optimizer tests. Run with Debian's Python (PIL, numpy):
#   /usr/bin/python3 testdata/optimize/make_fixtures.py
# Deterministic: a fixed random seed, so a rerun reproduces the same pixels.
import os
import struct
import zlib

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
rng = np.random.default_rng(20261214)


def path(name):
    return os.path.join(HERE, name)


def photo(w, h, grain=14):
    """Smooth colour fields with grain: compresses like a photograph."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    r = 128 + 100 * np.sin(x / 37.0) * np.cos(y / 53.0)
    g = 128 + 90 * np.sin((x + y) / 61.0)
    b = 128 + 80 * np.cos(np.hypot(x - w / 2, y - h / 2) / 29.0)
    img = np.stack([r, g, b], axis=-1) + rng.normal(0, grain, (h, w, 3))
    return np.clip(img, 0, 255).astype(np.uint8)


def screenshot(w, h):
    """A title bar, a side panel, rows of dark 'text' strokes on white and a picture panel."""
    img = np.full((h, w, 3), 255, np.uint8)
    img[:40, :] = np.linspace(60, 160, w).astype(np.uint8)[None, :, None]
    img[40:, :200] = (235, 235, 240)
    for row in range(70, h - 20, 22):
        x = 230
        while x < w - 60:
            word = int(rng.integers(20, 90))
            img[row:row + 9, x:x + word] = (30, 30, 30)
            x += word + 12
    for row in range(60, h - 40, 36):
        img[row:row + 18, 20:180] = (200, 205, 215)
    img[h - 260:h - 20, w - 340:w - 20] = photo(320, 240, grain=0)
    return img


def png_with_chunk(png_bytes, chunk_type, data):
    """Inserts one chunk just before IEND."""
    iend = png_bytes.rindex(b"IEND") - 4
    body = chunk_type + data
    chunk = struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    return png_bytes[:iend] + chunk + png_bytes[iend:]


def dib(rgb):
    """BITMAPINFOHEADER and bottom-up 24-bit rows padded to four bytes."""
    h, w, _ = rgb.shape
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, 0, 0, 0, 0, 0)
    row_bytes = (w * 3 + 3) & ~3
    bits = b"".join(rgb[y, :, ::-1].tobytes().ljust(row_bytes, b"\0") for y in range(h - 1, -1, -1))
    return info, bits


def emf_record(kind, body):
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf_stretch(info, bits, w, h, x=0):
    """EMR_STRETCHDIBITS drawing the whole bitmap at (x, 0), one unit a pixel."""
    body = struct.pack("<4i6i", 0, 0, 0, 0, x, 0, 0, 0, w, h)
    body += struct.pack("<IIIIIIii", 80, len(info), 80 + len(info), len(bits), 0, 0x00CC0020, w, h)
    return emf_record(81, body + info + bits)


def emf_file(bounds_w, bounds_h, records):
    body = b"".join(records) + emf_record(14, struct.pack("<3I", 0, 16, 20))
    header = struct.pack("<II4i4iIIIIHHIIIii ii", 1, 88, 0, 0, bounds_w - 1, bounds_h - 1, 0, 0, 0, 0,
                         0x464D4520, 0x10000, 88 + len(body), len(records) + 2, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    return header + body


def wmf_record(function, params):
    return struct.pack("<IH", (6 + len(params)) // 2, function) + params


def wmf_file(info, bits, w, h):
    """Placeable header, window of 100 units a pixel, META_STRETCHDIB over the whole window."""
    ext = wmf_record(0x020C, struct.pack("<hh", h * 100, w * 100))
    org = wmf_record(0x020B, struct.pack("<hh", 0, 0))
    stretch = wmf_record(0x0F43, struct.pack("<I9h", 0x00CC0020, 0, h, w, 0, 0, h * 100, w * 100, 0, 0) + info + bits)
    body = org + ext + stretch + wmf_record(0, b"")
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 0, 0, 0)
    placeable = struct.pack("<IH4hHIH", 0x9AC6CDD7, 0, 0, 0, 100, 100, 1440, 0, 0)
    return placeable + header + body


def main():
    # An opaque photograph as a camera would write it.
    Image.fromarray(photo(400, 300)).save(path("photo.jpg"), quality=90)
    # A large opaque screenshot: compresses very well as PNG.
    Image.fromarray(screenshot(1280, 800)).save(path("screenshot.png"), optimize=True)
    # A photograph with a soft alpha edge: must stay lossless.
    rgba = np.dstack([photo(160, 120), np.tile(np.linspace(0, 255, 160).astype(np.uint8), (120, 1))])
    Image.fromarray(rgba, "RGBA").save(path("alpha.png"))
    # A 16-colour palette picture whose colour 0 is transparent (tRNS).
    idx = (np.add.outer(np.arange(150) // 10, np.arange(200) // 10) + rng.integers(0, 3, (150, 200))) % 16
    idx = idx.astype(np.uint8)
    pal = Image.fromarray(idx, "P")
    pal.putpalette([c for i in range(16) for c in (i * 16, 255 - i * 16, (i * 64) % 256)])
    pal.save(path("palette_trns.png"), transparency=0)
    # Too small to be worth touching, and a single-pixel line.
    Image.fromarray(photo(32, 32)).save(path("tiny32.png"))
    Image.fromarray(photo(1, 300)).save(path("line_1x300.png"))
    # Office keeps an animated GIF as a PNG carrying the GIF in an "msOG" chunk.
    from io import BytesIO
    buf = BytesIO()
    Image.fromarray(photo(64, 48)).save(buf, "PNG")
    gif = BytesIO()
    Image.fromarray(photo(64, 48)).convert("P").save(gif, "GIF")
    with open(path("animated_msog.png"), "wb") as f:
        f.write(png_with_chunk(buf.getvalue(), b"msOG", b"MSOFFICE9.0" + gif.getvalue()))
    # Formats the optimizer never decodes.
    Image.fromarray(photo(64, 48)).convert("P").save(path("picture.gif"))
    Image.fromarray(photo(64, 48)).save(path("picture.tif"))
    Image.fromarray(photo(64, 48)).save(path("picture.bmp"))
    # Metafiles that are one photograph (120 x 90), and one that draws two bitmaps.
    info, bits = dib(photo(120, 90))
    with open(path("bitmap.emf"), "wb") as f:
        f.write(emf_file(120, 90, [emf_stretch(info, bits, 120, 90)]))
    with open(path("bitmap.wmf"), "wb") as f:
        f.write(wmf_file(info, bits, 120, 90))
    small_info, small_bits = dib(photo(20, 90))
    with open(path("two_bitmaps.emf"), "wb") as f:
        f.write(emf_file(140, 90, [emf_stretch(info, bits, 120, 90), emf_stretch(small_info, small_bits, 20, 90, 120)]))


if __name__ == "__main__":
    main()
