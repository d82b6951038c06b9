#!/usr/bin/python3
"""Writes a one-slide presentation package whose pictures claim far more than they hold.

    make_claiming_deck.py OUT.pptx KIND...
    make_claiming_deck.py --file OUT KIND      (the one picture alone, e.g. a fuzz reproducer)

Each KIND adds one picture, shown at 4 x 3 inches on the one 10 x 7.5 inch slide, in order:

  png          a 69-byte PNG whose header claims 16384 x 16384 RGBA at 8 bits; its IDAT holds
               a complete zlib stream of 64 zero bytes (part of the first row), then IEND
  jpeg         a progressive JPEG of about 500 bytes claiming 8192 x 8192: PIL's progressive
               4:4:4 encoding of an 8 x 8 one-colour picture, its frame header patched to 8192 x 8192
               (the scans hold one MCU; libjpeg treats the rest as missing)
  wmf:N        a WMF (placeable header): window extent 64 x 48, N META_SAVEDC records, one
               META_STRETCHDIB of a 64 x 48 24-bit bitmap filling the window, META_EOF
  emf:N        the same as an EMF: header with bounds 64 x 48, N EMR_SAVEDC records, one EMR_STRETCHDIBITS of the bitmap, EMR_EOF
  photo        a 400 x 300 noise photo as PNG (fixed seed), which a run makes smaller

The bitmap's pixel (x, y) from the top is ((x * 60 + 10) & 255, (y * 70 + 20) & 255,
(x * y * 13 + 100) & 255). Pictures are stored deflated as ppt/media/imageK.EXT, K from 1 in
the order given; the same KIND may be given more than once. A WMF or EMF of 16 M save
states is about 100 MB unpacked and a few hundred KB packed; it is written in pieces."""
import io
import random
import struct
import sys
import zipfile
import zlib

from PIL import Image, ImageFilter

P = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
     'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
W, H = 64, 48


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def claiming_png():
    ihdr = struct.pack(">IIBBBBB", 16384, 16384, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(64), 9)) + \
        chunk(b"IEND", b"")
    assert len(data) == 69, len(data)
    return data


def claiming_jpeg():
    out = io.BytesIO()
    Image.new("RGB", (8, 8), (200, 120, 40)).save(out, "JPEG", quality=90, progressive=True, subsampling=0)
    data = bytearray(out.getvalue())
    at = data.index(b"\xff\xc2")  # SOF2: length, precision, height, width
    struct.pack_into(">HH", data, at + 5, 8192, 8192)
    return bytes(data)


def bitmap():
    row_bytes = (W * 3 + 3) & ~3
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, 0, 0, 0, 0, 0)
    bits = bytearray()
    for r in range(H):
        y = H - 1 - r
        row = bytearray()
        for x in range(W):
            row += bytes(((x * y * 13 + 100) & 255, (y * 70 + 20) & 255, (x * 60 + 10) & 255))
        bits += row + bytes(row_bytes - len(row))
    return info, bytes(bits)


def wmf_record(function, params=b""):
    return struct.pack("<IH", (6 + len(params)) // 2, function) + params


def wmf_pieces(saves):
    info, bits = bitmap()
    stretch = wmf_record(0x0F43, struct.pack("<I9h", 0x00CC0020, 0, H, W, 0, 0, H, W, 0, 0) + info + bits)
    window = wmf_record(0x020C, struct.pack("<hh", H, W))
    words = (18 + len(window) + 6 * saves + len(stretch) + 6) // 2
    placeable = struct.pack("<IHhhhhHIH", 0x9AC6CDD7, 0, 0, 0, W, H, 1440, 0, 0)
    yield placeable + struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 0, 0, 0) + window
    yield from repeated(wmf_record(0x001E), saves)
    yield stretch + wmf_record(0)


def emf_record(kind, body=b""):
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf_pieces(saves):
    info, bits = bitmap()
    stretch = emf_record(81, struct.pack("<4i6i6I2i", 0, 0, W - 1, H - 1, 0, 0, 0, 0, W, H, 80, len(info),
                                         80 + len(info), len(bits), 0, 0x00CC0020, W, H) + info + bits)
    eof = emf_record(14, struct.pack("<III", 0, 16, 20))
    total = 88 + 8 * saves + len(stretch) + len(eof)
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, W - 1, H - 1, 0, 0, 0, 0, 0x464D4520, 0x10000,
                         total, saves + 3, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    yield header
    yield from repeated(emf_record(33), saves)
    yield stretch + eof


def repeated(record, count):
    block = record * 65536
    while count >= 65536:
        yield block
        count -= 65536
    yield record * count


def photo():
    random.seed(7)
    noise = Image.effect_noise((100, 75), 70).convert("L")
    picture = Image.merge("RGB", (noise, noise.transpose(Image.FLIP_LEFT_RIGHT),
                                  noise.transpose(Image.FLIP_TOP_BOTTOM)))
    picture = picture.resize((400, 300), Image.BICUBIC).filter(ImageFilter.GaussianBlur(2))
    out = io.BytesIO()
    picture.save(out, "PNG")
    return out.getvalue()


def pictures(kinds):
    for kind in kinds:
        name, _, count = kind.partition(":")
        if name == "png":
            yield "png", [claiming_png()]
        elif name == "jpeg":
            yield "jpeg", [claiming_jpeg()]
        elif name == "wmf":
            yield "wmf", wmf_pieces(int(count))
        elif name == "emf":
            yield "emf", emf_pieces(int(count))
        elif name == "photo":
            yield "png", [photo()]
        else:
            sys.exit("unknown picture kind: " + kind)


def rels(items):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships">' +
            "".join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % item for item in items) +
            "</Relationships>")


def pic(n):
    return ('<p:pic><p:nvPicPr><p:cNvPr id="%d" name="Picture %d"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            '<p:blipFill><a:blip r:embed="rId%d"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            '<p:spPr><a:xfrm><a:off x="%d" y="914400"/><a:ext cx="3657600" cy="2743200"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>' % (n + 1, n, n, 91440 * n))


def main():
    if sys.argv[1] == "--file":
        with open(sys.argv[2], "wb") as f:
            for _, pieces in pictures(sys.argv[3:4]):
                for piece in pieces:
                    f.write(piece)
        return
    out, kinds = sys.argv[1], sys.argv[2:]
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.'
             'org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.'
             'openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
             '<Default Extension="png" ContentType="image/png"/><Default Extension="jpeg" ContentType="image/'
             'jpeg"/><Default Extension="wmf" ContentType="image/x-wmf"/><Default Extension="emf" ContentType='
             '"image/x-emf"/><Override PartName="/ppt/presentation.xml" ContentType="application/vnd.'
             'openxmlformats-officedocument.presentationml.presentation.main+xml"/><Override PartName="/ppt/'
             'slides/slide1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.'
             'slide+xml"/></Types>')
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", types)
        archive.writestr("_rels/.rels", rels([("rId1", R, "officeDocument", "ppt/presentation.xml")]))
        archive.writestr("ppt/presentation.xml",
                         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:presentation %s><p:sldIdLst>'
                         '<p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>'
                         '<p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % P)
        archive.writestr("ppt/_rels/presentation.xml.rels", rels([("rId2", R, "slide", "slides/slide1.xml")]))
        items, body = [], ""
        for n, (ext, pieces) in enumerate(pictures(kinds), 1):
            name = "image%d.%s" % (n, ext)
            with archive.open("ppt/media/" + name, "w") as entry:
                for piece in pieces:
                    entry.write(piece)
            items.append(("rId%d" % n, R, "image", "../media/" + name))
            body += pic(n)
        archive.writestr("ppt/slides/slide1.xml",
                         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sld %s><p:cSld><p:spTree>'
                         '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
                         '<p:grpSpPr/>%s</p:spTree></p:cSld></p:sld>' % (P, body))
        archive.writestr("ppt/slides/_rels/slide1.xml.rels", rels(items))


if __name__ == "__main__":
    main()
