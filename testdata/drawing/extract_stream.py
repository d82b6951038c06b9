#!/usr/bin/python3
"""Copies one stream of a compound file into a plain file, for tests that read record
streams without the compound-file layer:

    /usr/bin/python3 extract_stream.py <compound file> <stream name> <output file>

Exit status 2 when the file is not a compound file or has no such stream.
"""
import sys

import olefile


def main():
    if len(sys.argv) != 4:
        sys.exit('usage: extract_stream.py <compound file> <stream name> <output file>')
    source, name, target = sys.argv[1:]
    try:
        ole = olefile.OleFileIO(source)
    except (OSError, olefile.OleFileError if hasattr(olefile, 'OleFileError') else OSError) as e:
        print('not a compound file: %s' % e, file=sys.stderr)
        sys.exit(2)
    except Exception as e:  # olefile raises several kinds on damaged files
        print('unreadable compound file: %s' % e, file=sys.stderr)
        sys.exit(2)
    try:
        if not ole.exists(name):
            print('no stream %r' % name, file=sys.stderr)
            sys.exit(2)
        data = ole.openstream(name).read()
    except Exception as e:
        print('unreadable stream %r: %s' % (name, e), file=sys.stderr)
        sys.exit(2)
    with open(target, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
