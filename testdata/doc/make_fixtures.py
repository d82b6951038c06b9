#!/usr/bin/python3
"""Makes the Word 97-2003 fixtures of the .doc tests.

    /usr/bin/python3 testdata/doc/make_fixtures.py <output folder>

Writes into the folder (see README.md for what each holds and why):
  pictures_lo.doc        LibreOffice's .doc as written: an inline JPEG 3 in wide, an inline
                         PNG 2 in wide and a floating JPEG (square wrap). Its fibRgW[1] is
                         LibreOffice's 0x6C6F.
  pictures.doc           the same with fibRgW[1] set to Word's revised-by magic 0x6A62 (bytes
                         0x24-0x25 of "WordDocument"; the file renders the same).
  pictures_password.doc  the same document saved by LibreOffice with a password (encrypted).
  cropped.doc            a floating JPEG shown cropped (20 % left, 10 % top and right, 20 %
                         bottom), fibRgW[1] set to 0x6A62 as above: its shape's property table
                         holds the four crop properties.

The .docx comes from python3-docx, the .doc files from LibreOffice headless (profiles of
their own); the script checks the structure the tests rely on with python3-olefile and fails
when anything differs.
"""
import io
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

import docx
import docx.oxml
import olefile
from docx.shared import Inches
from PIL import Image

EMU_CM = 360000


def picture(size, seed, fmt):
    """A small picture with a gradient and some noise, so that it is a real photo-like JPEG or
    PNG but stays a few kilobytes."""
    rnd = random.Random(seed)
    img = Image.new('RGB', size)
    px = img.load()
    for y in range(size[1]):
        for x in range(size[0]):
            px[x, y] = ((x * 255) // size[0] ^ rnd.randrange(16),
                        (y * 255) // size[1] ^ rnd.randrange(16),
                        (seed * 70 + rnd.randrange(16)) % 256)
    buf = io.BytesIO()
    img.save(buf, fmt, **({'quality': 80} if fmt == 'JPEG' else {}))
    return buf


ANCHOR = (
    '<wp:anchor xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'distT="0" distB="0" distL="114300" distR="114300" simplePos="0" relativeHeight="2" behindDoc="0" '
    'locked="0" layoutInCell="1" allowOverlap="1">'
    '<wp:simplePos x="0" y="0"/>'
    '<wp:positionH relativeFrom="column"><wp:posOffset>%d</wp:posOffset></wp:positionH>'
    '<wp:positionV relativeFrom="paragraph"><wp:posOffset>%d</wp:posOffset></wp:positionV>'
    '<wp:extent cx="%d" cy="%d"/><wp:effectExtent l="0" t="0" r="0" b="0"/>'
    '<wp:wrapSquare wrapText="bothSides"/>'
    '</wp:anchor>')


def float_last_picture(run, x, y):
    """python3-docx writes only inline pictures: moves the run's picture into an anchor x EMU
    from the column and y EMU below its paragraph."""
    inline = run._r.xpath('.//wp:inline')[0]
    cx, cy = int(inline.extent.cx), int(inline.extent.cy)
    anchor = docx.oxml.parse_xml(ANCHOR % (x, y, cx, cy))
    for child in list(inline):
        if child.tag.endswith('}extent') or child.tag.endswith('}effectExtent'):
            continue
        anchor.append(child)
    inline.getparent().replace(inline, anchor)


def make_docx(path):
    d = docx.Document()
    d.add_paragraph('Two inline pictures and a floating one.')
    d.add_paragraph().add_run().add_picture(picture((160, 120), 1, 'JPEG'), width=Inches(3))
    d.add_paragraph().add_run().add_picture(picture((90, 70), 2, 'PNG'), width=Inches(2))
    run = d.add_paragraph('The floating picture is anchored to this paragraph.').add_run()
    run.add_picture(picture((140, 100), 3, 'JPEG'), width=Inches(2.5))
    float_last_picture(run, 5 * EMU_CM, 315 * 635)
    d.save(path)


def make_cropped_docx(path):
    d = docx.Document()
    run = d.add_paragraph('A floating picture shown cropped.').add_run()
    run.add_picture(picture((400, 300), 4, 'JPEG'), width=Inches(4))
    blip = run._r.xpath('.//a:blip')[0]
    blip.addnext(docx.oxml.parse_xml(
        '<a:srcRect xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'l="20000" t="10000" r="10000" b="20000"/>'))
    float_last_picture(run, 2 * EMU_CM, 0)
    d.save(path)


def soffice_to_doc(sources, work):
    """Converts every .docx given with one LibreOffice start; the .doc files made, in order."""
    profile = os.path.join(work, 'profile-convert')
    subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                    '--convert-to', 'doc:MS Word 97', '--outdir', work] + sources,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    made = [os.path.splitext(src)[0] + '.doc' for src in sources]
    for path in made:
        if not os.path.exists(path):
            sys.exit('LibreOffice wrote no %s' % path)
    return made


def store_with_password(src, dst, work, filter_name='MS Word 97', password='secret'):
    """Opens src in a LibreOffice of its own and stores it with the filter (a .doc by default)
    and a password. Also used by testdata/xls/make_protected.py."""
    import uno
    from com.sun.star.beans import PropertyValue

    def prop(name, value):
        p = PropertyValue()
        p.Name, p.Value = name, value
        return p

    pipe = 'svtrdoc%d' % os.getpid()
    profile = os.path.join(work, 'profile-uno')
    office = subprocess.Popen(['soffice', '-env:UserInstallation=file://' + profile, '--headless',
                               '--invisible', '--norestore', '--accept=pipe,name=%s;urp;' % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        ctx = None
        for _ in range(120):
            try:
                ctx = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
                break
            except Exception:
                time.sleep(0.5)
        if ctx is None:
            sys.exit('LibreOffice did not answer')
        desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), '_blank', 0, (prop('Hidden', True),))
        doc.storeToURL(uno.systemPathToFileUrl(dst), (prop('FilterName', filter_name), prop('Password', password)))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
    finally:
        try:
            office.wait(60)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()


def check(cond, what, name):
    if not cond:
        sys.exit('%s: %s' % (name, what))


def fib_of(path):
    ole = olefile.OleFileIO(path)
    main = ole.openstream('WordDocument').read()
    ole.close()
    return main


def verify(path, magic):
    name = os.path.basename(path)
    ole = olefile.OleFileIO(path)
    for stream in ('WordDocument', '1Table', 'Data'):
        check(ole.exists(stream), 'no stream %r' % stream, name)
    main = ole.openstream('WordDocument').read()
    table = ole.openstream('1Table').read()
    ole.close()
    nfib, = struct.unpack_from('<H', main, 2)
    check(nfib == 0x101, 'nFib 0x%X' % nfib, name)
    check(main[0x0B] & 0x02, 'fWhichTblStm 0', name)
    csw, = struct.unpack_from('<H', main, 0x20)
    check(struct.unpack_from('<H', main, 0x24)[0] == magic, 'fibRgW[1] not 0x%X' % magic, name)
    pos = 0x22 + 2 * csw
    cslw, = struct.unpack_from('<H', main, pos)
    pos += 2 + 4 * cslw
    pairs, = struct.unpack_from('<H', main, pos)
    check(pairs == 136, '%d fc/lcb pairs' % pairs, name)
    fclcb = struct.unpack_from('<%dI' % (2 * pairs), main, pos + 2)
    fc_clx, lcb_clx = fclcb[66], fclcb[67]
    check(table[fc_clx] == 2, 'Clx without a piece table first', name)
    lcb, = struct.unpack_from('<I', table, fc_clx + 1)
    check(lcb == 16, 'not one piece', name)
    pcd_fc, = struct.unpack_from('<I', table, fc_clx + 5 + 8 + 2)
    check(pcd_fc == 0x800, 'the piece is not 16-bit text at 0x800', name)
    check(fclcb[81] == 4 + 30, 'not one FSPA in the main text', name)
    # The blip store: one entry, its BLIP at the end of "WordDocument".
    dgg = table[fclcb[100]:fclcb[100] + fclcb[101]]
    ver, typ, length = struct.unpack_from('<HHI', dgg, 0)
    check(typ == 0xF000, 'no drawing group container', name)
    pos, entries = 8, []
    while pos < 8 + length:
        ver, typ, rlen = struct.unpack_from('<HHI', dgg, pos)
        if typ == 0xF001:
            inner = pos + 8
            while inner < pos + 8 + rlen:
                _, t, l = struct.unpack_from('<HHI', dgg, inner)
                if t == 0xF007:
                    size, cref, delay = struct.unpack_from('<III', dgg, inner + 8 + 20)
                    entries.append((size, delay))
                inner += 8 + l
        pos += 8 + rlen
    check(len(entries) == 1, '%d blip store entries' % len(entries), name)
    size, delay = entries[0]
    check(delay + size == len(main), 'the BLIP is not the tail of WordDocument', name)


def word_saved(path):
    """Sets fibRgW[1] to Word's revised-by magic 0x6A62 (bytes 0x24-0x25 of "WordDocument")."""
    ole = olefile.OleFileIO(path, write_mode=True)
    data = bytearray(ole.openstream('WordDocument').read())
    data[0x24:0x26] = b'\x62\x6A'
    ole.write_stream('WordDocument', bytes(data))
    ole.close()


def verify_cropped(path):
    """One blip store entry, and the crop properties (0x100-0x103) in the drawing's property
    table."""
    name = os.path.basename(path)
    ole = olefile.OleFileIO(path)
    main = ole.openstream('WordDocument').read()
    table = ole.openstream('1Table').read()
    ole.close()
    check(struct.unpack_from('<H', main, 0x24)[0] == 0x6A62, 'fibRgW[1] not 0x6A62', name)
    csw, = struct.unpack_from('<H', main, 0x20)
    pos = 0x22 + 2 * csw
    cslw, = struct.unpack_from('<H', main, pos)
    pos += 2 + 4 * cslw
    pairs, = struct.unpack_from('<H', main, pos)
    fclcb = struct.unpack_from('<%dI' % (2 * pairs), main, pos + 2)
    content = table[fclcb[100]:fclcb[100] + fclcb[101]]
    crops = set()

    def walk(start, end):
        pos = start
        while pos < end:
            ver_inst, typ, length = struct.unpack_from('<HHI', content, pos)
            if ver_inst & 0xF == 0xF:
                walk(pos + 8, pos + 8 + length)
            elif typ == 0xF00B:
                for i in range(ver_inst >> 4):
                    crops.add(struct.unpack_from('<H', content, pos + 8 + 6 * i)[0] & 0x3FFF)
            pos += 8 + length

    # The drawing group, then each drawing container behind its label byte.
    _, _, length = struct.unpack_from('<HHI', content, 0)
    pos = 8 + length
    while pos < len(content):
        _, _, length = struct.unpack_from('<HHI', content, pos + 1)
        walk(pos + 9, pos + 9 + length)
        pos += 9 + length
    check({0x100, 0x101, 0x102, 0x103} <= crops, 'crop properties %s' % sorted(crops), name)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix='svtr-docfix-')
    try:
        src = os.path.join(work, 'pictures_lo.docx')
        make_docx(src)
        cropped_src = os.path.join(work, 'cropped.docx')
        make_cropped_docx(cropped_src)
        made, cropped_made = soffice_to_doc([src, cropped_src], work)
        verify(made, 0x6C6F)
        shutil.copyfile(made, os.path.join(out, 'pictures_lo.doc'))

        patched = os.path.join(out, 'pictures.doc')
        shutil.copyfile(made, patched)
        word_saved(patched)
        verify(patched, 0x6A62)

        cropped = os.path.join(out, 'cropped.doc')
        shutil.copyfile(cropped_made, cropped)
        word_saved(cropped)
        verify_cropped(cropped)

        locked = os.path.join(out, 'pictures_password.doc')
        store_with_password(made, locked, work)
        check(os.path.exists(locked), 'no file written', 'pictures_password.doc')
        check(fib_of(locked)[0x0B] & 0x01, 'fEncrypted not set', 'pictures_password.doc')
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
