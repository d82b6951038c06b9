"""Reads a zip archive with Python's zipfile and prints one line per entry, tab-separated:
name (UTF-8, hex), flag bits, method, CRC, size, compressed size, external attributes,
version made by, system made by, DOS date and time (Y-M-D-h-m-s), central extra field (hex),
local header offset, content (hex, read and checked by zipfile; "-" for a folder).

usage: read_zip.py archive [password]
A wrong password ends the script with zipfile's message on standard error (exit status 3),
also when it passes the header's one-byte check by chance and the data then fails.
"""
import sys
import zipfile
import zlib


def main():
    path = sys.argv[1]
    password = sys.argv[2].encode("utf-8") if len(sys.argv) > 2 else None
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if info.is_dir():
                content = "-"
            else:
                try:
                    content = archive.read(info, pwd=password).hex()
                except RuntimeError as error:
                    print(error, file=sys.stderr)
                    return 3
                except (zlib.error, zipfile.BadZipFile) as error:
                    # The traditional encryption header checks a password by one byte, so a wrong
                    # one passes that check once in 256 tries and fails on the data instead.
                    if password is None or not info.flag_bits & 1:
                        raise
                    print("Bad password for file %r (the data did not decrypt: %s)"
                          % (info.filename, error), file=sys.stderr)
                    return 3
            print("\t".join([
                info.filename.encode("utf-8").hex(),
                str(info.flag_bits),
                str(info.compress_type),
                str(info.CRC),
                str(info.file_size),
                str(info.compress_size),
                str(info.external_attr),
                str(info.create_version),
                str(info.create_system),
                "-".join(str(v) for v in info.date_time),
                info.extra.hex(),
                str(info.header_offset),
                content,
            ]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
