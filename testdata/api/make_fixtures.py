#!/usr/bin/python3
"""Makes the fixtures of the command-line program tests (outputs refused, interrupted runs).

    /usr/bin/python3 testdata/api/make_fixtures.py OUTDIR

Writes into OUTDIR:
  long.pptx    30 slides, each with a distinct 200 x 150 JPEG shown cropped (the slide decks of
               bench/scaling/make_decks.py, fixed seed): about 0.2 MB, a run long enough to be
               interrupted while it works on copies in its temporary folder and while it
               writes its output.
  letter.docx  a Word package of one paragraph (python3-docx).
  sheet.xlsx   a spreadsheet package of one cell (python3-openpyxl).
"""
import importlib.util
import os
import random
import sys

import docx
import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    'scaling_decks', os.path.join(HERE, '..', '..', 'bench', 'scaling', 'make_decks.py'))
scaling = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(scaling)


def main():
    out = sys.argv[1]
    scaling.write_pptx(os.path.join(out, 'long.pptx'), [1] * 30, random.Random(4507))
    letter = docx.Document()
    letter.add_paragraph('A letter.')
    letter.save(os.path.join(out, 'letter.docx'))
    book = openpyxl.Workbook()
    book.active['A1'] = 1
    book.save(os.path.join(out, 'sheet.xlsx'))


if __name__ == '__main__':
    main()
