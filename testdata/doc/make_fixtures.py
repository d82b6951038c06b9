#!/usr/bin/python3
"""Makes the Word 97-2003 fixtures of the .doc tests.

    /usr/bin/python3 testdata/doc/make_fixtures.py <output folder>
    /usr/bin/python3 testdata/doc/make_fixtures.py --reproducers <fixture folder> <output folder>

The second form writes the reproducers of fuzz/found/doc/ from fixtures the first made (larger
than the tests' copies: a run that reads them as the engine once did does not finish).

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
  object.doc             a line of text around an embedded spreadsheet, as LibreOffice writes
                         it (an EMBED field whose picture character shows a block of "Data"),
                         fibRgW[1] set to 0x6A62.
  object_own_picture.doc object.doc with the picture character made an object run (the
                         separator's properties: fOle2, the object's number) and its picture in
                         the object's own storage ("\003PIC" and "\003META"), without "Data".
  counts.doc             object.doc whose footnote character count (ccpFtn) is 0x7FFFFFF0.
  fanout.doc             pictures.doc whose one paragraph with properties references a block
                         of "Data" that references another a hundred times, three levels deep.
  repeated_pages.doc     pictures.doc whose character bin table names the page of the picture
                         runs a thousand times more.

The .docx comes from python3-docx, the .doc files from LibreOffice headless (profiles of
their own); the script checks the structure the tests rely on with python3-olefile and fails
when anything differs. Files whose streams change size are written again by compound.py.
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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..', 'engine', 'doc', 'tests'))
import compound  # noqa: E402
from doc_walker import character_runs, fib_words, sprm_walk  # noqa: E402

EMU_CM = 360000
# The class of a LibreOffice spreadsheet embedded in a document.
CALC_CLSID = '47BBB4CB-CE4C-4E80-A591-42D9AE74950F'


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


def in_office(work, job):
    """Starts a LibreOffice of its own that answers over python3-uno and runs job(desktop, prop)
    in it, prop(name, value) making a property value."""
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
        job(desktop, prop)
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


def stored_with_password(desktop, prop, src, dst, filter_name='MS Word 97', password='secret'):
    import uno
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), '_blank', 0, (prop('Hidden', True),))
    doc.storeToURL(uno.systemPathToFileUrl(dst), (prop('FilterName', filter_name), prop('Password', password)))
    doc.close(True)


def store_with_password(src, dst, work, filter_name='MS Word 97', password='secret'):
    """Opens src in a LibreOffice of its own and stores it with the filter (a .doc by default)
    and a password. Also used by testdata/xls/make_protected.py."""
    in_office(work, lambda desktop, prop: stored_with_password(desktop, prop, src, dst, filter_name, password))


def stored_object_document(desktop, prop, dst):
    """A Writer document of one line around a small spreadsheet embedded as a character,
    stored as a .doc: LibreOffice writes an EMBED field whose separator carries the object's
    number and whose picture character shows the object's picture from "Data"."""
    import uno
    from com.sun.star.text.TextContentAnchorType import AS_CHARACTER
    doc = desktop.loadComponentFromURL('private:factory/swriter', '_blank', 0, (prop('Hidden', True),))
    text = doc.Text
    cursor = text.createTextCursor()
    # The spaces make room for the field's instruction, which LibreOffice leaves without the
    # object's class name (see named_instruction).
    text.insertString(cursor, 'An object shown by its picture:' + ' ' * 16, False)
    obj = doc.createInstance('com.sun.star.text.TextEmbeddedObject')
    obj.CLSID = CALC_CLSID
    obj.AnchorType = AS_CHARACTER
    text.insertTextContent(cursor, obj, False)
    sheet = obj.getEmbeddedObject().Sheets.getByIndex(0)
    for row in range(3):
        for col in range(2):
            sheet.getCellByPosition(col, row).setValue((row + 1) * 10 + col)
    text.insertString(cursor, ' and text after it.', False)
    doc.storeToURL(uno.systemPathToFileUrl(dst), (prop('FilterName', 'MS Word 97'),))
    doc.close(True)


def check(cond, what, name):
    if not cond:
        sys.exit('%s: %s' % (name, what))


def check_one_piece(fclcb, table, name):
    """The piece table is one piece of 16-bit text at 0x800."""
    fc_clx = fclcb[66]
    check(table[fc_clx] == 2, 'Clx without a piece table first', name)
    lcb, = struct.unpack_from('<I', table, fc_clx + 1)
    check(lcb == 16, 'not one piece', name)
    pcd_fc, = struct.unpack_from('<I', table, fc_clx + 5 + 8 + 2)
    check(pcd_fc == 0x800, 'the piece is not 16-bit text at 0x800', name)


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
    check_one_piece(fclcb, table, name)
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


def rgLw_offset(main):
    """Where fibRgLw begins in the FIB."""
    csw, = struct.unpack_from('<H', main, 0x20)
    return 0x22 + 2 * csw + 2


def fclcb_offset(main):
    """Where the fc/lcb array begins in the FIB."""
    at = rgLw_offset(main)
    cslw, = struct.unpack_from('<H', main, at - 2)
    return at + 4 * cslw + 2


def table_name(main):
    return '1Table' if main[0x0B] & 0x02 else '0Table'


def character_pages(main, table):
    """The page numbers of the character bin table, in order."""
    words = fib_words(main)
    fc, lcb = words[24], words[25]
    n = (lcb - 4) // 8
    return [struct.unpack_from('<I', table, fc + 4 * (n + 1) + 4 * i)[0] & 0x3FFFFF for i in range(n)]


def objects(entries):
    return sorted(k for k in entries if len(k) == 2 and k[0] == 'ObjectPool' and entries[k] is None)


def embed_runs(main, table):
    """The runs of the separator and the picture character of every EMBED field: (page, run
    index of the separator) for each separator whose next run starts with the picture
    character."""
    found = []
    for page in character_pages(main, table):
        at = page * 512
        crun = main[at + 511]
        for r in range(crun - 1):
            first, second = struct.unpack_from('<II', main, at + 4 * r)
            if main[first] == 0x14 and main[second] == 0x01:
                found.append((page, r))
    return found


def named_instruction(path, name='Excel.Sheet.8'):
    """LibreOffice writes the object's instruction as " EMBED  ", too short to be rewritten in
    place; Word names the class (" EMBED Excel.Sheet.8 "). The begin character moves back over
    spaces of the text before it, its own run and the instruction's run with it, and the field
    table's CP follows, so that nothing behind the begin character moves."""
    ole = olefile.OleFileIO(path, write_mode=True)
    main = bytearray(ole.openstream('WordDocument').read())
    table = bytearray(ole.openstream(table_name(main)).read())
    words = fib_words(main)
    fc, lcb = words[32], words[33]
    n = (lcb - 4) // 6
    cps = list(struct.unpack_from('<%di' % (n + 1), table, fc))
    flds = table[fc + 4 * (n + 1):fc + 4 * (n + 1) + 2 * n]
    check(n == 3 and flds[0] == 0x13 and flds[1] == 58, 'not one EMBED field', os.path.basename(path))
    check_one_piece(words, table, os.path.basename(path))
    instruction = ' EMBED %s ' % name
    begin, separator = cps[0], cps[1]
    moved = separator - 1 - len(instruction)
    # One 16-bit piece at 0x800: CP c lies at 0x800 + 2c.
    at = lambda cp: 0x800 + 2 * cp  # noqa: E731
    old = main[at(moved):at(begin)].decode('utf-16-le')
    check(moved < begin and old.strip() == '', 'no room before the field: %r' % old, os.path.basename(path))
    main[at(moved):at(separator)] = ('\x13' + instruction).encode('utf-16-le')
    for page in character_pages(main, table):
        crun = main[page * 512 + 511]
        for r in range(crun + 1):
            boundary, = struct.unpack_from('<I', main, page * 512 + 4 * r)
            if boundary in (at(begin), at(begin + 1)):
                struct.pack_into('<I', main, page * 512 + 4 * r, boundary - at(begin) + at(moved))
    struct.pack_into('<i', table, fc, moved)
    ole.write_stream('WordDocument', bytes(main))
    ole.write_stream(table_name(main), bytes(table))
    ole.close()


def verify_object(path):
    """One object; one EMBED field whose separator is an object run naming it and whose picture
    character is a picture run into "Data"."""
    name = os.path.basename(path)
    entries, _ = compound.read(path)
    main, data = entries[('WordDocument',)], entries.get(('Data',))
    table = entries[(table_name(main),)]
    pool = objects(entries)
    check(len(pool) == 1, '%d objects' % len(pool), name)
    number = int(pool[0][1][1:])
    runs = embed_runs(main, table)
    check(len(runs) == 1, '%d EMBED fields with a picture character' % len(runs), name)
    page, r = runs[0]
    crun = main[page * 512 + 511]
    kinds = []
    for k in (r, r + 1):
        rgb = main[page * 512 + 4 * (crun + 1) + k]
        kinds.append(sprm_walk(main, page * 512 + 2 * rgb)[:2])
    check(kinds[0] == ('ole', number), 'separator %s' % (kinds[0],), name)
    check(kinds[1][0] == 'picture' and data is not None and kinds[1][1] < len(data), 'picture %s' % (kinds[1],), name)
    return number


def metafile(width, height):
    """A metafile (no placeable header) of a window width x height: a blue rectangle with a red
    ellipse inside, so that a missing picture shows on a page."""
    records = []

    def record(function, params=b''):
        records.append(struct.pack('<IH', 3 + len(params) // 2, function) + params)

    record(0x0103, struct.pack('<h', 8))                       # anisotropic mapping
    record(0x020B, struct.pack('<hh', 0, 0))                   # window origin
    record(0x020C, struct.pack('<hh', height, width))          # window extent
    record(0x02FC, struct.pack('<HIH', 0, 0x00C08020, 0))      # solid brush
    record(0x012D, struct.pack('<h', 0))
    record(0x02FA, struct.pack('<HhhI', 0, 20, 0, 0x00200080))  # pen
    record(0x012D, struct.pack('<h', 1))
    record(0x041B, struct.pack('<hhhh', height - 1, width - 1, 0, 0))
    record(0x02FC, struct.pack('<HIH', 0, 0x002040E0, 0))
    record(0x012D, struct.pack('<h', 2))
    record(0x0418, struct.pack('<hhhh', height * 9 // 10, width * 6 // 10, height // 10, width // 10))
    record(0x0000)
    body = b''.join(records)
    largest = max(len(r) for r in records) // 2
    return struct.pack('<HHHIHIH', 1, 9, 0x0300, (18 + len(body)) // 2, 3, largest, 0) + body


def object_own_picture(src, dst):
    """The picture character after the separator takes the separator's properties (an object
    run naming the object, nothing in "Data"), and the object's storage gets its picture: the
    size stream "\003PIC" (76 bytes: the size in hundredths of a millimetre at 0x0C, in twips
    at 0x14, the scale in thousandths at 0x2C) and "\003META" (an 8-byte header: mapping mode
    8 and the size in hundredths of a millimetre, then the metafile). "Data" goes."""
    entries, classes = compound.read(src)
    main = bytearray(entries[('WordDocument',)])
    table = entries[(table_name(main),)]
    (page, r), = embed_runs(main, table)
    crun = main[page * 512 + 511]
    rgb = page * 512 + 4 * (crun + 1)
    main[rgb + r + 1] = main[rgb + r]
    entries[('WordDocument',)] = bytes(main)
    storage, = objects(entries)
    size = bytearray(76)
    struct.pack_into('<I', size, 0, len(size))
    struct.pack_into('<ii', size, 0x0C, 5000, 2500)
    struct.pack_into('<ii', size, 0x14, 2835, 1417)
    struct.pack_into('<ii', size, 0x2C, 1000, 1000)
    entries[storage + ('\x03PIC',)] = bytes(size)
    entries[storage + ('\x03META',)] = struct.pack('<hhhh', 8, 5000, 2500, 0) + metafile(5000, 2500)
    del entries[('Data',)]
    compound.write(dst, entries, classes)
    # The picture character is now an object run naming the object, as the separator is.
    main = compound.read(dst)[0][('WordDocument',)]
    kind = sprm_walk(main, page * 512 + 2 * main[rgb + r + 1])[:2]
    check(kind == ('ole', int(storage[1][1:])), 'picture character %s' % (kind,), os.path.basename(dst))


def counts(src, dst):
    """ccpFtn (fibRgLw word 4) set to 0x7FFFFFF0: with the main text's count the sum passes the
    largest signed 32-bit number."""
    ole = olefile.OleFileIO(src)
    main = bytearray(ole.openstream('WordDocument').read())
    ole.close()
    struct.pack_into('<I', main, rgLw_offset(main) + 4 * 4, 0x7FFFFFF0)
    shutil.copyfile(src, dst)
    ole = olefile.OleFileIO(dst, write_mode=True)
    ole.write_stream('WordDocument', bytes(main))
    ole.close()


def fanout(src, dst, levels=3, width=100):
    """Appends to "Data" blocks of further paragraph properties: each of `levels` blocks
    references the next `width` times (sprmPHugePapx), the last references nothing; the
    paragraph's first sprm of a 4-byte operand (sprmPDyaLine, 0x6412) becomes a reference to the
    first block."""
    entries, classes = compound.read(src)
    main = bytearray(entries[('WordDocument',)])
    data = bytearray(entries[('Data',)])
    start = len(data)
    size = 2 + 6 * width
    for level in range(levels):
        following = start + (level + 1) * size
        data += struct.pack('<H', 6 * width) + struct.pack('<HI', 0x6646, following) * width
    data += struct.pack('<H', 0)
    words = fib_words(main)
    table = entries[(table_name(main),)]
    fc, lcb = words[26], words[27]
    n = (lcb - 4) // 8
    patched = None
    for i in range(n):
        page = (struct.unpack_from('<I', table, fc + 4 * (n + 1) + 4 * i)[0] & 0x3FFFFF) * 512
        crun = main[page + 511]
        for r in range(crun):
            bx = main[page + 4 * (crun + 1) + 13 * r]
            if bx == 0 or patched is not None:
                continue
            at = page + 2 * bx
            cb = main[at]
            grpprl = at + 1 + 2 if cb else at + 2 + 2   # behind the size and the style index
            if struct.unpack_from('<H', main, grpprl)[0] == 0x6412:
                struct.pack_into('<HI', main, grpprl, 0x6646, start)
                patched = grpprl
    check(patched is not None, 'no paragraph begins with sprmPDyaLine', os.path.basename(dst))
    entries[('WordDocument',)] = bytes(main)
    entries[('Data',)] = bytes(data)
    compound.write(dst, entries, classes)


def repeated_pages(src, dst, times=1000):
    """A new character bin table at the end of the table stream: the entries as they were, then
    the page of the first picture run named `times` more (FCs repeating the last)."""
    entries, classes = compound.read(src)
    main = bytearray(entries[('WordDocument',)])
    name = table_name(main)
    table = bytearray(entries[(name,)])
    words = fib_words(main)
    fc, lcb = words[24], words[25]
    n = (lcb - 4) // 8
    fcs = list(struct.unpack_from('<%dI' % (n + 1), table, fc))
    pages = list(struct.unpack_from('<%dI' % n, table, fc + 4 * (n + 1)))
    picture_page = None
    for first, chpx in character_runs(main, table, words):
        if picture_page is None and main[first] == 1 and sprm_walk(main, chpx)[0] == 'picture':
            picture_page = chpx // 512
    check(picture_page is not None, 'no picture run', os.path.basename(dst))
    fcs += [fcs[-1]] * times
    pages += [picture_page] * times
    at = len(table)
    table += struct.pack('<%dI' % len(fcs), *fcs) + struct.pack('<%dI' % len(pages), *pages)
    struct.pack_into('<II', main, fclcb_offset(main) + 4 * 24, at, len(table) - at)
    entries[('WordDocument',)] = bytes(main)
    entries[(name,)] = bytes(table)
    compound.write(dst, entries, classes)


def reproducers(fixtures, out):
    os.makedirs(out, exist_ok=True)
    pictures = os.path.join(fixtures, 'pictures.doc')
    fanout(pictures, os.path.join(out, 'paragraph-blocks-fanout-3x1000.doc'), 3, 1000)
    repeated_pages(pictures, os.path.join(out, 'character-page-named-5000-times.doc'), 5000)
    shutil.copyfile(os.path.join(fixtures, 'counts.doc'), os.path.join(out, 'subdocument-counts-overflow.doc'))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--reproducers':
        reproducers(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
        return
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

        # One LibreOffice start for the password copy and the embedded object.
        locked = os.path.join(out, 'pictures_password.doc')
        object_made = os.path.join(work, 'object.doc')

        def office_jobs(desktop, prop):
            stored_with_password(desktop, prop, made, locked)
            stored_object_document(desktop, prop, object_made)

        in_office(work, office_jobs)
        check(os.path.exists(locked), 'no file written', 'pictures_password.doc')
        check(fib_of(locked)[0x0B] & 0x01, 'fEncrypted not set', 'pictures_password.doc')
        check(os.path.exists(object_made), 'no file written', 'object.doc')

        embedded = os.path.join(out, 'object.doc')
        shutil.copyfile(object_made, embedded)
        word_saved(embedded)
        named_instruction(embedded)
        verify_object(embedded)
        object_own_picture(embedded, os.path.join(out, 'object_own_picture.doc'))
        counts(embedded, os.path.join(out, 'counts.doc'))
        fanout(patched, os.path.join(out, 'fanout.doc'))
        repeated_pages(patched, os.path.join(out, 'repeated_pages.doc'))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
