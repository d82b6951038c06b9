#!/usr/bin/python3
"""Renders two presentations with LibreOffice and compares them page by page.

usage: render_compare.py INPUT OUTPUT [--dpi 45] [--min-psnr 30]
       render_compare.py --render FILE... [--dpi 45]
The first form prints one line per page ("page N: PSNR x dB") and a last line
"pages=N worst=x mean=y". Exit status: 0 when both render, the page counts agree and every page
reaches the minimum PSNR; 1 when they differ; 2 when a file cannot be rendered.
The second form only renders the files into the cache (one LibreOffice start for all of them),
so that later comparisons find them there; it prints one line per file it could not render
and exits 0.

A LibreOffice start costs seconds, a page a fraction of it: whatever is not cached yet is
rendered by one soffice call that converts every file. Renders (and the files LibreOffice cannot
render) are cached by content hash under $SVTR_RENDER_CACHE (default /tmp/svtr-render-cache);
the tests point it at a folder that lives for one test run. Several processes may share the
cache: a render is made in a private folder and renamed into place, under a lock per content
hash so that no two processes render the same bytes at once.
"""
import fcntl
import hashlib
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

CACHE = os.environ.get("SVTR_RENDER_CACHE", "/tmp/svtr-render-cache")
# One file of a batch may take long (a big deck on a loaded machine); a hung LibreOffice is
# ended after this plus a share per file.
TIMEOUT_BASE, TIMEOUT_PER_FILE = 300, 120


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


class Entry:
    """One file to render and where its render lives in the cache."""

    def __init__(self, path, dpi):
        self.path = path
        self.ext = os.path.splitext(path)[1].lower() or ".bin"
        self.key = "%s-%d" % (digest(path), dpi)
        self.folder = os.path.join(CACHE, self.key)   # holds p-N.png and "done"
        self.failed = self.folder + ".failed"         # LibreOffice could not render these bytes

    def state(self):
        if os.path.exists(os.path.join(self.folder, "done")):
            return "done"
        if os.path.exists(self.failed):
            return "failed"
        return None

    def pages(self):
        names = sorted((n for n in os.listdir(self.folder) if n.endswith(".png")),
                       key=lambda n: int(n[2:-4]))
        return [os.path.join(self.folder, n) for n in names]


def soffice(profile, outdir, sources, timeout):
    """One LibreOffice process converting every source to PDF; ended whole when it hangs."""
    process = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                                "--norestore", "--convert-to", "pdf", "--outdir", outdir] + sources,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        process.wait(timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        return False


class Profile:
    """A LibreOffice user profile of the cache that no other process uses meanwhile: a profile
    that has started once starts faster, and two processes on one profile collide."""

    def __enter__(self):
        for n in range(256):
            lock = open(os.path.join(CACHE, "profile-%d.lock" % n), "w")
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                lock.close()
                continue
            self.lock, self.path = lock, os.path.join(CACHE, "profile-%d" % n)
            return self
        raise RuntimeError("no free LibreOffice profile in " + CACHE)

    def discard(self):
        """After a crash or a hang the profile may be left half written: start the next one anew."""
        shutil.rmtree(self.path, ignore_errors=True)

    def __exit__(self, *exc):
        self.lock.close()


def convert(entries, work):
    """Renders the entries (not cached yet, locked by the caller) with as few LibreOffice starts as
    it can: all in one call; what that call left undone (a file it cannot read, or the files after
    a crash or a hang) again one call each, and what fails alone is recorded as failed."""
    sources = []
    for n, e in enumerate(entries):
        src = os.path.join(work, "deck%d%s" % (n, e.ext))
        shutil.copyfile(e.path, src)
        sources.append(src)
    todo = list(range(len(entries)))
    with Profile() as profile:
        batch = todo
        while batch:
            finished = soffice(profile.path, work, [sources[n] for n in batch],
                               TIMEOUT_BASE + TIMEOUT_PER_FILE * len(batch))
            undone = []
            for n in batch:
                pdf = os.path.join(work, "deck%d.pdf" % n)
                # soffice exits 0 even when it wrote nothing: the PDF is the proof.
                if os.path.exists(pdf) and os.path.getsize(pdf) > 0:
                    store(entries[n], pdf, work)
                elif len(batch) == 1:
                    with open(entries[n].failed, "w") as f:
                        f.write("LibreOffice wrote no PDF\n")
                else:
                    undone.append(n)
            if not finished or undone:
                profile.discard()  # it may have stopped halfway: start the next call anew
            todo = [n for n in todo if n not in batch or n in undone]
            batch = todo[:1]


def store(entry, pdf, work):
    pages = tempfile.mkdtemp(prefix="pages-", dir=work)
    subprocess.run(["pdftoppm", "-r", entry.key.rsplit("-", 1)[1], "-png", pdf, os.path.join(pages, "p")],
                   check=True, timeout=600)
    with open(os.path.join(pages, "done"), "w") as f:
        f.write("ok")
    os.rename(pages, entry.folder)


def render_all(paths, dpi):
    """Renders what the cache lacks of the paths; returns their entries."""
    entries = [Entry(p, dpi) for p in paths]
    missing = {}
    for e in entries:
        if e.state() is None:
            missing.setdefault(e.key, e)
    if not missing:
        return entries
    os.makedirs(CACHE, exist_ok=True)
    locks = []
    try:
        for key in sorted(missing):  # one order for every process: no deadlock
            lock = open(os.path.join(CACHE, key + ".lock"), "w")
            fcntl.flock(lock, fcntl.LOCK_EX)
            locks.append(lock)
        todo = [e for e in missing.values() if e.state() is None]  # another process may have made them
        if todo:
            work = tempfile.mkdtemp(prefix="render-", dir=CACHE)
            try:
                convert(todo, work)
            finally:
                shutil.rmtree(work, ignore_errors=True)
    finally:
        for lock in locks:
            lock.close()
    return entries


def render(entry):
    """The page PNG paths of a rendered entry."""
    if entry.state() != "done":
        raise RuntimeError("LibreOffice could not render " + entry.path)
    return entry.pages()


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
    if args[:1] == ["--render"]:
        for e in render_all(args[1:], dpi):
            if e.state() != "done":
                print("LibreOffice could not render " + e.path)
        return 0
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        first, second = render_all(args, dpi)
        first, second = render(first), render(second)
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
