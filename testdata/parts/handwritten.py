"""What the packages written by hand (make_handwritten.py of testdata/docx and testdata/xlsx)
share: the picture frame shape type as Office writes it before its first object, the PNG card
that stands for an object's preview, and the zip writer with fixed entry dates."""
import io
import os
import zipfile

from PIL import Image, ImageDraw

# Office's picture frame type (o:spt 75): no fill, no line.
FRAME_TYPE = ('<v:shapetype id="_x0000_t75" coordsize="21600,21600" o:spt="75" o:preferrelative="t" '
              'path="m@4@5l@4@11@9@11@9@5xe" filled="f" stroked="f"><v:stroke joinstyle="miter"/>'
              '<v:formulas><v:f eqn="if lineDrawn pixelLineWidth 0"/><v:f eqn="sum @0 1 0"/>'
              '<v:f eqn="sum 0 0 @1"/><v:f eqn="prod @2 1 2"/><v:f eqn="prod @3 21600 pixelWidth"/>'
              '<v:f eqn="prod @3 21600 pixelHeight"/><v:f eqn="sum @0 0 1"/><v:f eqn="prod @6 1 2"/>'
              '<v:f eqn="prod @7 21600 pixelWidth"/><v:f eqn="sum @8 21600 0"/>'
              '<v:f eqn="prod @7 21600 pixelHeight"/><v:f eqn="sum @10 21600 0"/></v:formulas>'
              '<v:path o:extrusionok="f" gradientshapeok="t" o:connecttype="rect"/>'
              '<o:lock v:ext="edit" aspectratio="t"/></v:shapetype>')


def card(label, colour, size=(360, 180), border=True, transparent_margin=0):
    """A flat coloured card with a label, as PNG; optionally a dark border and a clear margin."""
    m = transparent_margin
    image = Image.new("RGBA" if m else "RGB", size, (0, 0, 0, 0) if m else colour)
    draw = ImageDraw.Draw(image)
    draw.rectangle([m, m, size[0] - 1 - m, size[1] - 1 - m], fill=colour,
                   outline=(40, 40, 40) if border else None, width=3 if border else 0)
    draw.text((m + 20, size[1] // 2 - 6), label, fill=(0, 0, 0))
    data = io.BytesIO()
    image.save(data, "PNG")
    return data.getvalue()


def write_package(path, entries, comment=None):
    """Writes the (name, text or bytes) entries in order, PNGs stored and the rest deflated,
    all dated 1980-01-01 so that a rerun gives the same bytes; comment: the archive comment."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if name.endswith(".png") else zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)
        if comment is not None:
            z.comment = comment


def write_fixtures(packages, out, fuzz):
    """Writes each package (name: object with write(path, comment)) under its name, or with fuzz
    as two reproducers of the package's fuzz target: NAME-kept (no archive comment: the target
    keeps objects) and NAME-flattened (the one-byte comment "1", whose odd last byte has the
    target flatten them)."""
    for name, package in packages.items():
        stem, ext = os.path.splitext(name)
        if fuzz:
            package.write(os.path.join(out, stem + "-kept" + ext))
            package.write(os.path.join(out, stem + "-flattened" + ext), b"1")
        else:
            package.write(os.path.join(out, name))
