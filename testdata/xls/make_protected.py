#!/usr/bin/python3
"""Makes protected.xls: shapes.xls saved again by LibreOffice with a password to open it.

    /usr/bin/python3 testdata/xls/make_protected.py

LibreOffice runs headless with a profile of its own and is driven through python3-uno (the
Word fixtures' helper, testdata/doc/make_fixtures.py): the workbook is loaded and stored with
the "MS Excel 97" filter and a Password, which encrypts the workbook: a FILEPASS record right
after the first BOF. The script checks that with python3-olefile and fails when it is not so.
"""
import os
import shutil
import struct
import sys
import tempfile

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'doc'))
from make_fixtures import store_with_password  # noqa: E402

BOF, FILEPASS = 0x0809, 0x002F


def verify(path):
    ole = olefile.OleFileIO(path)
    data = ole.openstream('Workbook').read()
    ole.close()
    number, length = struct.unpack_from('<HH', data, 0)
    following = struct.unpack_from('<H', data, 4 + length)[0]
    if number != BOF or following != FILEPASS:
        raise SystemExit('protected.xls: no FILEPASS right after the first BOF')


def main():
    work = tempfile.mkdtemp(prefix='svtr-xls-protect-')
    try:
        out = os.path.join(work, 'protected.xls')
        store_with_password(os.path.join(HERE, 'shapes.xls'), out, work, 'MS Excel 97', 'svtr')
        verify(out)
        shutil.copyfile(out, os.path.join(HERE, 'protected.xls'))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
