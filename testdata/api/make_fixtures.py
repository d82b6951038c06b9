#!/usr/bin/python3
"""Makes the fixtures of the command-line program tests (outputs refused).

    /usr/bin/python3 testdata/api/make_fixtures.py OUTDIR

Writes into OUTDIR:
  letter.docx  a Word package of one paragraph (python3-docx).
  sheet.xlsx   a spreadsheet package of one cell (python3-openpyxl).
"""
import os
import sys

import docx
import openpyxl


def main():
    out = sys.argv[1]
    letter = docx.Document()
    letter.add_paragraph('A letter.')
    letter.save(os.path.join(out, 'letter.docx'))
    book = openpyxl.Workbook()
    book.active['A1'] = 1
    book.save(os.path.join(out, 'sheet.xlsx'))


if __name__ == '__main__':
    main()
