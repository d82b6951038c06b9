"""Reads and writes compound files (OLE2) for the fixture scripts, so that a stream can change
its size or be added (python3-olefile rewrites a stream only in place, at its own size).

    entries, classes = read(path)       # {path tuple: bytes, or None for a storage}, {path: CLSID}
    write(path, entries, classes)

The writer makes version 3 files: 512-byte sectors, streams under 4096 bytes in the mini stream,
each storage's children in a balanced tree ordered as the format orders names (shorter first,
then by upper case), coloured so that it is a valid red-black tree.
"""
import struct

import olefile

SECTOR = 512
MINI = 64
CUTOFF = 4096
FREESECT, ENDOFCHAIN, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD
NOSTREAM = 0xFFFFFFFF


def read(path):
    """Every storage and stream of the file with python3-olefile, and the class ids that are
    not all zero."""
    ole = olefile.OleFileIO(path)
    entries, classes = {}, {}
    for entry in ole.listdir(streams=True, storages=True):
        key = tuple(entry)
        if ole.get_type(entry) == olefile.STGTY_STORAGE:
            entries[key] = None
        else:
            entries[key] = ole.openstream(entry).read()
        clsid = ole.getclsid(entry)
        if clsid:
            classes[key] = bytes(_clsid_bytes(clsid))
    root_clsid = ole.root.clsid
    if root_clsid:
        classes[()] = bytes(_clsid_bytes(root_clsid))
    ole.close()
    return entries, classes


def _clsid_bytes(text):
    """olefile's CLSID text (8-4-4-4-12 hex digits) as the 16 bytes stored."""
    parts = text.split('-')
    out = struct.pack('<IHH', int(parts[0], 16), int(parts[1], 16), int(parts[2], 16))
    return out + bytes.fromhex(parts[3] + parts[4])


class _Node:
    def __init__(self, name, kind, data=None, clsid=b''):
        self.name, self.kind, self.data, self.clsid = name, kind, data, clsid
        self.children = []
        self.id = 0
        self.left = self.right = self.child = NOSTREAM
        self.red = False
        self.start, self.size = ENDOFCHAIN, 0


def _order(node):
    return (len(node.name), node.name.upper())


def _tree(nodes, depth, black_levels):
    """A balanced tree of the sorted nodes; its root's id. Nodes below the full levels are red:
    they are leaves, so every path holds the same number of black nodes."""
    if not nodes:
        return NOSTREAM
    mid = len(nodes) // 2
    node = nodes[mid]
    node.red = depth >= black_levels
    node.left = _tree(nodes[:mid], depth + 1, black_levels)
    node.right = _tree(nodes[mid + 1:], depth + 1, black_levels)
    return node.id


def write(path, entries, classes=None):
    classes = classes or {}
    root = _Node('Root Entry', 5, clsid=classes.get((), b''))
    nodes = {(): root}
    for key in sorted(entries, key=len):
        parent = nodes[key[:-1]]
        data = entries[key]
        node = _Node(key[-1], 1 if data is None else 2, data, classes.get(key, b''))
        parent.children.append(node)
        nodes[key] = node
    # Directory ids: the root, then every storage's children, storage by storage.
    order = [root]
    for node in order:
        node.children.sort(key=_order)
        for child in node.children:
            child.id = len(order)
            order.append(child)
    for node in order:
        count = len(node.children)
        node.child = _tree(node.children, 0, (count + 1).bit_length() - 1)

    sectors = []  # the file's sectors behind the header, as bytes
    fat = []

    def chain(blob):
        """Appends blob in whole sectors, chained in the FAT; its first sector."""
        first = len(sectors)
        count = max(1, (len(blob) + SECTOR - 1) // SECTOR)
        for i in range(count):
            sectors.append(blob[i * SECTOR:(i + 1) * SECTOR].ljust(SECTOR, b'\0'))
            fat.append(first + i + 1 if i + 1 < count else ENDOFCHAIN)
        return first

    mini_stream, minifat = bytearray(), []
    for node in order:
        if node.kind != 2 or not node.data:
            continue
        node.size = len(node.data)
        if node.size >= CUTOFF:
            node.start = chain(node.data)
            continue
        node.start = len(mini_stream) // MINI
        count = (node.size + MINI - 1) // MINI
        for i in range(count):
            minifat.append(node.start + i + 1 if i + 1 < count else ENDOFCHAIN)
        mini_stream += node.data.ljust(count * MINI, b'\0')
    if mini_stream:
        root.start, root.size = chain(bytes(mini_stream)), len(mini_stream)
    first_minifat, minifat_sectors = ENDOFCHAIN, 0
    if minifat:
        blob = b''.join(struct.pack('<I', v) for v in minifat)
        minifat_sectors = (len(blob) + SECTOR - 1) // SECTOR
        first_minifat = chain(blob.ljust(minifat_sectors * SECTOR, b'\xff'))

    directory = bytearray()
    for node in order:
        name = node.name.encode('utf-16-le')
        if len(name) > 62:
            raise ValueError('name too long: %r' % node.name)
        directory += name.ljust(64, b'\0')
        directory += struct.pack('<HBBIII', len(name) + 2, node.kind, 0 if node.red else 1,
                                 node.left, node.right, node.child)
        directory += node.clsid.ljust(16, b'\0')
        start = 0 if node.kind == 1 else node.start
        directory += struct.pack('<I8s8sIQ', 0, b'', b'', start, node.size)
    while len(directory) % SECTOR:
        directory += b'\0' * 64 + struct.pack('<HBBIII', 0, 0, 0, NOSTREAM, NOSTREAM, NOSTREAM) + b'\0' * 48
    first_directory = chain(bytes(directory))

    # The FAT covers every sector, its own included.
    fat_sectors = 1
    while (len(sectors) + fat_sectors) > fat_sectors * (SECTOR // 4):
        fat_sectors += 1
    if fat_sectors > 109:
        raise ValueError('file too large for a header-only FAT list')
    fat_ids = list(range(len(sectors), len(sectors) + fat_sectors))
    fat += [FATSECT] * fat_sectors
    fat += [FREESECT] * (fat_sectors * (SECTOR // 4) - len(fat))
    table = b''.join(struct.pack('<I', v) for v in fat)

    header = bytearray(SECTOR)
    header[0:8] = b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1'
    struct.pack_into('<HHHHH', header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into('<IIIIIIIII', header, 40, 0, fat_sectors, first_directory, 0, CUTOFF, first_minifat,
                     minifat_sectors, ENDOFCHAIN, 0)
    difat = fat_ids + [FREESECT] * (109 - len(fat_ids))
    struct.pack_into('<109I', header, 76, *difat)
    with open(path, 'wb') as out:
        out.write(header)
        for sector in sectors:
            out.write(sector)
        out.write(table)
