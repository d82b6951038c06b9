#!/usr/bin/python3
"""Makes protected.xls: shapes.xls saved again by LibreOffice with a password to open it.

    /usr/bin/python3 testdata/xls/make_protected.py

LibreOffice runs headless with a profile of its own and is driven through python3-uno:
the workbook is loaded and stored with the "MS Excel 97" filter and a Password, which
encrypts the workbook: a FILEPASS record right after the first BOF. The script checks that
with python3-olefile and fails when it is not so.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import olefile
import uno
from com.sun.star.beans import PropertyValue

HERE = os.path.dirname(os.path.abspath(__file__))
BOF, FILEPASS = 0x0809, 0x002F


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def store_protected(src, dst, work):
    pipe = 'svtr_protect_%d' % os.getpid()
    office = subprocess.Popen(['soffice', '-env:UserInstallation=file://' + os.path.join(work, 'profile'),
                               '--headless', '--invisible', '--norestore',
                               '--accept=pipe,name=%s;urp;' % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        for _ in range(120):
            try:
                context = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
                break
            except Exception:
                time.sleep(0.5)
        else:
            raise SystemExit('LibreOffice did not answer')
        desktop = context.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', context)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), '_blank', 0, (prop('Hidden', True),))
        doc.storeToURL(uno.systemPathToFileUrl(dst), (prop('FilterName', 'MS Excel 97'), prop('Password', 'svtr')))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
    finally:
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()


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
        store_protected(os.path.join(HERE, 'shapes.xls'), out, work)
        verify(out)
        shutil.copyfile(out, os.path.join(HERE, 'protected.xls'))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
