#!/usr/bin/python3
"""Makes the fixtures of the picture-counter tests: one presentation, saved by LibreOffice
(headless, a profile of its own per run) both as .ppt (thumbnail dropped) and as .pptx.

    /usr/bin/python3 testdata/stats/make_fixtures.py [OUTDIR]   (default: beside this script)

  counted.ppt, counted.pptx   one slide with three pictures, one for each outcome under the
      command line's settings (1024 x 768 target, JPEG level 6):
        photo.jpg   320 x 240 blurred photo-like JPEG shown at 4 x 3 cm: shrinks (optimized)
        tiny.png    24 x 16 PNG shown at 2 x 1.5 cm: too small to try (skipped)
        grainy.jpg  160 x 120 noise JPEG saved at quality 15, shown at 12 x 9 cm (more pixels
                    than it has): re-encoded at a higher quality it only grows (unchanged)
Fixed random seed.
"""
import importlib.util
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    'drawing_fixtures', os.path.join(HERE, '..', 'drawing', 'make_fixtures.py'))
drawing = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(drawing)


def noise(size, seed):
    rnd = random.Random(seed)
    img = Image.new('RGB', size)
    img.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
                 for _ in range(size[0] * size[1])])
    return img


def encoded(img, fmt, **options):
    buf = io.BytesIO()
    img.save(buf, fmt, **options)
    return buf.getvalue()


def pictures():
    photo = noise((32, 24), 3).resize((320, 240), Image.BICUBIC).filter(ImageFilter.GaussianBlur(2))
    return {
        'photo.jpg': encoded(photo, 'JPEG', quality=80),
        'tiny.png': drawing.png((200, 40, 40)),
        'grainy.jpg': encoded(noise((160, 120), 5), 'JPEG', quality=15),
    }


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    slide = (drawing.image('photo.jpg', 1, 1, 4, 3) + drawing.image('tiny.png', 6, 1, 2, 1.5)
             + drawing.image('grainy.jpg', 10, 5, 12, 9))
    data = drawing.odp([slide], pictures())
    drawing.convert('counted', data, out)

    work = tempfile.mkdtemp(prefix='svtr-stats-fixture-')
    try:
        src = os.path.join(work, 'counted.odp')
        with open(src, 'wb') as f:
            f.write(data)
        subprocess.run(['soffice', '-env:UserInstallation=file://' + os.path.join(work, 'profile'), '--headless',
                        '--convert-to', 'pptx', '--outdir', work, src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        made = os.path.join(work, 'counted.pptx')
        if not os.path.exists(made):
            sys.exit('LibreOffice wrote no counted.pptx')
        shutil.copyfile(made, os.path.join(out, 'counted.pptx'))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
