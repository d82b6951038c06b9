#!/usr/bin/python3
"""Scaling decks: presentation packages whose work grows with one count, to show that the
command line's time grows in step with the deck.

usage: make_decks.py OUTDIR [--slides N ...] [--pictures M ...] [--repeated-ids K ...]
                            [--nested-groups G ...] [--no-ppt]

  --slides N         a deck of N slides with one cropped picture each   (slides-N.pptx)
  --pictures M       a deck of one slide with M cropped pictures        (pictures-M.pptx)
  --repeated-ids K   one slide with one cropped picture, which the presentation's slide list
                     names K times                                     (repeated-ids-K.pptx)
  --nested-groups G  one slide whose cropped picture lies inside G group shapes, each inside
                     the one before (bare p:grpSp elements)            (nested-groups-G.pptx)
  --no-ppt           skip the PowerPoint 97-2003 copies made with LibreOffice

Defaults: --slides 500 2000 --pictures 125 500, none of the other decks. Every picture is a
distinct 200 x 150 JPEG (fixed seed), shown cropped by a tenth on each side, so that each one
is decoded, cropped and re-encoded. The package XML is written here (Python's zipfile, no other
module than PIL); each .pptx is converted to .ppt by LibreOffice headless with a profile of its
own (not the repeated-ids and nested-groups decks). A deck already present is kept.
"""
import argparse
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

from PIL import Image, ImageDraw, ImageFilter

EMU = 914400  # per inch
SLIDE_W, SLIDE_H = 10 * EMU, 7.5 * EMU

NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PML = "application/vnd.openxmlformats-officedocument.presentationml"
XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def picture(rng):
    """A small photo-like JPEG: soft colour blobs over a gradient, some grain."""
    ramp = Image.linear_gradient("L")  # 256 x 256, dark at the top
    bands = []
    for c, ramp_c in enumerate((ramp.rotate(90), ramp, ramp.rotate(45))):
        base = rng.randrange(256)
        bands.append(ramp_c.resize((200, 150)).point(lambda v, b=base: (b + v // 2) % 256))
    img = Image.merge("RGB", bands)
    draw = ImageDraw.Draw(img)
    for _ in range(6):
        x, y, r = rng.randrange(200), rng.randrange(150), rng.randrange(10, 50)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=tuple(rng.randrange(256) for _ in range(3)))
    img = img.filter(ImageFilter.GaussianBlur(2))
    noise = Image.effect_noise((200, 150), 18).convert("RGB")
    img = Image.blend(img, noise, 0.08)
    out = io.BytesIO()
    img.save(out, "JPEG", quality=90)
    return out.getvalue()


def rels(items):
    body = "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (rid, REL, kind, target)
                   for rid, kind, target in items)
    return (XML_HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            + body + "</Relationships>")


def pic_element(shape_id, rid, x, y, cx, cy):
    return ('<p:pic><p:nvPicPr><p:cNvPr id="%d" name="Picture %d"/><p:cNvPicPr><a:picLocks noChangeAspect="1"/>'
            '</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="%s"/>'
            '<a:srcRect l="10000" t="10000" r="10000" b="10000"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            '<p:spPr><a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>'
            % (shape_id, shape_id, rid, x, y, cx, cy))


def sp_tree(children):
    return ('<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
            '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>' + children + "</p:spTree></p:cSld>")


THEME = (XML_HEAD + '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Plain">'
         '<a:themeElements><a:clrScheme name="Plain">'
         + "".join('<a:%s><a:srgbClr val="%s"/></a:%s>' % (n, v, n) for n, v in [
             ("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "1F497D"), ("lt2", "EEECE1"),
             ("accent1", "4F81BD"), ("accent2", "C0504D"), ("accent3", "9BBB59"), ("accent4", "8064A2"),
             ("accent5", "4BACC6"), ("accent6", "F79646"), ("hlink", "0000FF"), ("folHlink", "800080")])
         + '</a:clrScheme><a:fontScheme name="Plain"><a:majorFont><a:latin typeface="Arial"/><a:ea typeface=""/>'
         '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Arial"/><a:ea typeface=""/>'
         '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Plain"><a:fillStyleLst>'
         + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3
         + '</a:fillStyleLst><a:lnStyleLst>'
         + '<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>' * 3
         + '</a:lnStyleLst><a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3
         + '</a:effectStyleLst><a:bgFillStyleLst>' + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3
         + '</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')

CLR_MAP = ('bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
           'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"')


def write_pptx(path, slides, rng, repeat=1, groups=0):
    """slides: a list of picture counts, one per slide; repeat: how often the presentation's
    slide list names each slide (the same p:sldId element over and over); groups: how many
    group shapes, each inside the one before, hold each slide's pictures."""
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        overrides = ['<Override PartName="/ppt/presentation.xml" ContentType="%s.presentation.main+xml"/>' % PML,
                     '<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="%s.slideMaster+xml"/>' % PML,
                     '<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="%s.slideLayout+xml"/>' % PML,
                     '<Override PartName="/ppt/theme/theme1.xml" '
                     'ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>']
        overrides += ['<Override PartName="/ppt/slides/slide%d.xml" ContentType="%s.slide+xml"/>' % (i + 1, PML)
                      for i in range(len(slides))]
        z.writestr("[Content_Types].xml", XML_HEAD
                   + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="jpeg" ContentType="image/jpeg"/>' + "".join(overrides) + "</Types>")
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")]))
        pres_rels = [("rId1", "slideMaster", "slideMasters/slideMaster1.xml"), ("rId2", "theme", "theme/theme1.xml")]
        pres_rels += [("rId%d" % (i + 3), "slide", "slides/slide%d.xml" % (i + 1)) for i in range(len(slides))]
        z.writestr("ppt/_rels/presentation.xml.rels", rels(pres_rels))
        z.writestr("ppt/presentation.xml", XML_HEAD + "<p:presentation %s>" % NS
                   + '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst>'
                   + "".join('<p:sldId id="%d" r:id="rId%d"/>' % (256 + i, i + 3) * repeat for i in range(len(slides)))
                   + '</p:sldIdLst><p:sldSz cx="%d" cy="%d"/><p:notesSz cx="%d" cy="%d"/></p:presentation>'
                   % (SLIDE_W, SLIDE_H, SLIDE_H, SLIDE_W))
        z.writestr("ppt/theme/theme1.xml", THEME)
        z.writestr("ppt/slideMasters/slideMaster1.xml", XML_HEAD + "<p:sldMaster %s>" % NS + sp_tree("")
                   + "<p:clrMap %s/>" % CLR_MAP
                   + '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>')
        z.writestr("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                   rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                         ("rId2", "theme", "../theme/theme1.xml")]))
        z.writestr("ppt/slideLayouts/slideLayout1.xml", XML_HEAD + '<p:sldLayout %s type="blank">' % NS
                   + sp_tree("") + "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>")
        z.writestr("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                   rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")]))
        image = 0
        for s, count in enumerate(slides):
            # A grid as square as the count allows, each cell a little larger than the picture
            # it shows, so nothing is scaled down when there are few pictures.
            cols = 1
            while cols * cols < count:
                cols += 1
            rows_ = (count + cols - 1) // cols
            cw, ch = SLIDE_W // cols, SLIDE_H // rows_
            cx, cy = min(cw, int(1.5 * EMU)), min(ch, int(1.125 * EMU))
            pics, items = [], []
            for k in range(count):
                image += 1
                name = "image%d.jpeg" % image
                z.writestr("ppt/media/" + name, picture(rng), compress_type=zipfile.ZIP_STORED)
                rid = "rId%d" % (k + 2)
                items.append((rid, "image", "../media/" + name))
                pics.append(pic_element(k + 2, rid, (k % cols) * cw, (k // cols) * ch, cx, cy))
            shapes = "<p:grpSp>" * groups + "".join(pics) + "</p:grpSp>" * groups
            z.writestr("ppt/slides/slide%d.xml" % (s + 1), XML_HEAD + "<p:sld %s>" % NS + sp_tree(shapes)
                       + "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>")
            z.writestr("ppt/slides/_rels/slide%d.xml.rels" % (s + 1),
                       rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml")] + items))
    os.replace(tmp, path)


def to_ppt(pptx, outdir):
    profile = tempfile.mkdtemp(prefix="svtr-scaling-lo-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", "ppt",
                        "--outdir", outdir, pptx], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=3600)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    ppt = os.path.splitext(pptx)[0] + ".ppt"
    if not os.path.isfile(ppt):
        sys.exit("make_decks: LibreOffice wrote no %s" % ppt)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("outdir")
    parser.add_argument("--slides", type=int, nargs="*", default=[500, 2000])
    parser.add_argument("--pictures", type=int, nargs="*", default=[125, 500])
    parser.add_argument("--repeated-ids", type=int, nargs="*", default=[])
    parser.add_argument("--nested-groups", type=int, nargs="*", default=[])
    parser.add_argument("--no-ppt", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    decks = [("slides-%d" % n, [1] * n, 1, 0) for n in args.slides]
    decks += [("pictures-%d" % m, [m], 1, 0) for m in args.pictures]
    decks += [("repeated-ids-%d" % k, [1], k, 0) for k in args.repeated_ids]
    decks += [("nested-groups-%d" % g, [1], 1, g) for g in args.nested_groups]
    for name, slides, repeat, groups in decks:
        pptx = os.path.join(args.outdir, name + ".pptx")
        if not os.path.isfile(pptx):
            write_pptx(pptx, slides, random.Random(sum(slides) * 7919 + len(slides)), repeat, groups)
            print("made", pptx, flush=True)
        if repeat > 1 or groups > 0:
            continue
        if not args.no_ppt and not os.path.isfile(os.path.join(args.outdir, name + ".ppt")):
            to_ppt(pptx, args.outdir)
            print("made", os.path.splitext(pptx)[0] + ".ppt", flush=True)


if __name__ == "__main__":
    main()
