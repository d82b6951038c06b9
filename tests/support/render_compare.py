#!/usr/bin/python3
"""Renders two presentations with LibreOffice and compares them page by page.

usage: render_compare.py INPUT OUTPUT [--dpi 45] [--min-psnr 30]
Prints one line per page ("page N: PSNR x dB") and a last line "pages=N worst=x mean=y".
Exit status: 0 when both render, the page counts agree and every page reaches the minimum PSNR;
1 when they differ; 2 when a file cannot be rendered.
Renders are cached by content hash under $SVTR_RENDER_CACHE (default /tmp/svtr-render-cache),
since one render takes seconds and tests render the same inputs again and again.
"""
import hashlib
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

CACHE = os.environ.get("SVTR_RENDER_CACHE", "/tmp/svtr-render-cache")


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def render(path, dpi):
    """Returns the list of page PNG paths of a presentation, rendering it when not cached."""
    ext = os.path.splitext(path)[1].lower() or ".bin"
    key = "%s-%d" % (digest(path), dpi)
    folder = os.path.join(CACHE, key)
    done = os.path.join(folder, "done")
    if not os.path.exists(done):
        os.makedirs(CACHE, exist_ok=True)
        work = tempfile.mkdtemp(prefix="render-", dir=CACHE)
        try:
            src = os.path.join(work, "deck" + ext)
            shutil.copyfile(path, src)
            profile = tempfile.mkdtemp(prefix="profile-", dir=work)
            subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                            "--convert-to", "pdf", "--outdir", work, src],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
            pdf = os.path.join(work, "deck.pdf")
            # soffice exits 0 even when it wrote nothing: the PDF is the proof.
            if not os.path.exists(pdf) or os.path.getsize(pdf) == 0:
                raise RuntimeError("LibreOffice could not render " + path)
            pages = os.path.join(work, "pages")
            os.makedirs(pages)
            subprocess.run(["pdftoppm", "-r", str(dpi), "-png", pdf, os.path.join(pages, "p")],
                           check=True, timeout=600)
            with open(os.path.join(pages, "done"), "w") as f:
                f.write("ok")
            try:
                os.rename(pages, folder)
            except OSError:
                pass  # another process cached it first
        finally:
            shutil.rmtree(work, ignore_errors=True)
    names = sorted((n for n in os.listdir(folder) if n.endswith(".png")),
                   key=lambda n: int(n[2:-4]))
    return [os.path.join(folder, n) for n in names]


def psnr(a, b):
    x = np.asarray(Image.open(a).convert("RGB"), dtype=np.float64)
    y = np.asarray(Image.open(b).convert("RGB"), dtype=np.float64)
    if x.shape != y.shape:
        y = np.asarray(Image.open(b).convert("RGB").resize((x.shape[1], x.shape[0])), dtype=np.float64)
    mse = np.mean((x - y) ** 2)
    return 99.0 if mse == 0 else 10.0 * math.log10(255.0 * 255.0 / mse)


def main(argv):
    args = argv[1:]
    dpi, minimum = 45, 30.0
    if "--dpi" in args:
        i = args.index("--dpi"); dpi = int(args[i + 1]); del args[i:i + 2]
    if "--min-psnr" in args:
        i = args.index("--min-psnr"); minimum = float(args[i + 1]); del args[i:i + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        first, second = render(args[0], dpi), render(args[1], dpi)
    except Exception as e:  # noqa: BLE001 - report any render failure the same way
        print("render failed: %s" % e)
        return 2
    if len(first) != len(second):
        print("pages=%d/%d page counts differ" % (len(first), len(second)))
        return 1
    values = []
    for n, (a, b) in enumerate(zip(first, second), 1):
        v = psnr(a, b)
        values.append(v)
        print("page %d: PSNR %.2f dB" % (n, v))
    worst = min(values) if values else 99.0
    mean = sum(values) / len(values) if values else 99.0
    print("pages=%d worst=%.2f mean=%.2f" % (len(values), worst, mean))
    return 0 if values and worst >= minimum else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
