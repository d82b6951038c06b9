#!/usr/bin/python3
"""Tests of the corpus runner (bench/corpus), its reference pipeline and the lower-bound program.

usage: /usr/bin/python3 bench/tests/corpus_test.py [-v] [TestCase[.test]]
Needs the shared corpus ($SVTR_CORPUS, default ../shared/corpus), LibreOffice, ImageMagick and
libvips. The lower-bound program is built once into $SVTR_BENCH_BUILD (default
build/dev-bench/corpus-release).
"""
import importlib.machinery
import importlib.util
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(HERE)
ROOT = os.path.dirname(BENCH)
CORPUS = os.environ.get("SVTR_CORPUS") or os.path.join(os.path.dirname(ROOT), "shared", "corpus")
BUILD = os.environ.get("SVTR_BENCH_BUILD") or os.path.join(ROOT, "build", "dev-bench", "corpus-release")
RUNNER = os.path.join(BENCH, "corpus")

loader = importlib.machinery.SourceFileLoader("corpus_runner", RUNNER)
spec = importlib.util.spec_from_loader("corpus_runner", loader)
corpus = importlib.util.module_from_spec(spec)
loader.exec_module(corpus)


def jpeg_bytes(size, color=(200, 40, 90)):
    b = io.BytesIO()
    im = Image.new("RGB", size, color)
    for x in range(0, size[0], 7):  # some detail, so the encoder has work and sizes differ
        im.putpixel((x, (x * 13) % size[1]), (x % 255, 0, 255 - x % 255))
    im.save(b, "JPEG", quality=95)
    return b.getvalue()


def png_bytes(size, color=(10, 120, 200, 255)):
    b = io.BytesIO()
    Image.new("RGBA", size, color).save(b, "PNG")
    return b.getvalue()


def write_package(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)


def runner_env(**extra):
    env = dict(os.environ, SVTR_BENCH_NO_INSTALL="1", SVTR_BENCH_BUILD=BUILD, SVTR_CORPUS=CORPUS)
    env.update(extra)
    return env


def corpus_file(rel):
    path = os.path.join(CORPUS, rel)
    if not os.path.isfile(path):
        raise AssertionError("the shared corpus is missing %s (set SVTR_CORPUS)" % path)
    return path


class JpegBoundTest(unittest.TestCase):
    """The lower-bound program times the codec work the engine does on a deck: the pictures it
    decodes, at the scale it decodes them, encoded at the size it encodes them."""

    @classmethod
    def setUpClass(cls):
        r = subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DSVTR_TESTS=OFF"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        assert r.returncode == 0, "cannot configure " + BUILD
        r = subprocess.run(["cmake", "--build", BUILD, "--target", "svtr_jpegbound"], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        assert r.returncode == 0, r.stdout.decode()
        cls.program = os.path.join(BUILD, "bench", "jpegbound", "svtr_jpegbound")

    def run_bound(self, *args):
        r = subprocess.run([self.program, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return r.returncode, dict(kv.split("=") for kv in r.stdout.decode().split()), r.stderr.decode()

    def test_decodes_what_the_engine_decodes_at_its_scale(self):
        # counted.pptx: a 320 x 240 JPEG shown at 4 x 3 cm, a 24 x 16 PNG (decoded, then too
        # small to try: never encoded), a 160 x 120 JPEG kept at its size. The first is swapped
        # for a 1600 x 1200 photo: brought to 146 x 109 pixels for the 1024 x 768 display, the
        # engine decodes it at 1/8 (200 x 150 covers it). A JPEG no slide uses stays as it is,
        # never decoded.
        deck = os.path.join(ROOT, "testdata", "stats", "counted.pptx")
        with zipfile.ZipFile(deck) as z:
            entries = [(i.filename, z.read(i)) for i in z.infolist()]
        entries = [(n, jpeg_bytes((1600, 1200)) if n == "ppt/media/image1.jpeg" else d) for n, d in entries]
        entries.append(("ppt/media/unused.jpeg", jpeg_bytes((2000, 1500))))
        with tempfile.TemporaryDirectory() as d:
            big = os.path.join(d, "big.pptx")
            write_package(big, entries)
            code, out, err = self.run_bound("--repeat", "2", big)
            self.assertEqual(code, 0, err)
            self.assertEqual(os.listdir(d), ["big.pptx"])
        self.assertEqual(out["engine_exit"], "0")
        self.assertEqual((out["pictures"], out["jpeg"], out["png"], out["reduced"], out["failed"]),
                         ("3", "2", "1", "1", "0"))
        self.assertAlmostEqual(float(out["megapixels_in"]), 0.03 + 0.0192 + 0.0004, delta=0.006)
        self.assertAlmostEqual(float(out["megapixels_out"]), 146 * 109 / 1e6 + 0.0192, delta=0.006)
        self.assertGreater(float(out["total_s"]), 0.0)
        self.assertAlmostEqual(float(out["total_s"]), float(out["decode_s"]) + float(out["encode_s"]), places=3)

    def test_compound_deck(self):
        # The same three pictures in a PowerPoint 97-2003 file: the compound road decides alike
        # (the 320 x 240 JPEG, brought to 146 x 109, decoded at 1/2).
        code, out, err = self.run_bound(os.path.join(ROOT, "testdata", "stats", "counted.ppt"))
        self.assertEqual(code, 0, err)
        self.assertEqual((out["engine_exit"], out["pictures"], out["jpeg"], out["png"], out["reduced"]),
                         ("0", "3", "2", "1", "1"))
        self.assertAlmostEqual(float(out["megapixels_in"]), 160 * 120 / 1e6 + 0.0192 + 0.0004, delta=0.006)

    def test_wrong_use(self):
        for args in ((), ("/nonexistent/deck.pptx",), ("--quality", "0", "x.pptx"), ("a.pptx", "b.pptx")):
            with self.subTest(args=args):
                code, _, err = self.run_bound(*args)
                self.assertEqual(code, 2)
                self.assertTrue(err.strip())


class ParsingTest(unittest.TestCase):
    def test_counters(self):
        cases = [("pictures: optimized=3 skipped=1 unchanged=2\n", {"optimized": 3, "skipped": 1, "unchanged": 2}),
                 ("Optimised: 4, Skipped: 0\n", {"optimized": 4, "skipped": 0}),
                 ("sveltra: the optimization failed\n", None), ("", None)]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(corpus.parse_counters(text), expected)

    def test_program_message(self):
        cases = [("optimized=1 skipped=0\nsveltra: signed\n", "sveltra: signed"),
                 ("** (process:1): WARNING **: x\n\nsveltra: failed\nunchanged=2\n", "sveltra: failed"),
                 ("optimized=1\n", "")]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(corpus.program_message(text), expected)


def row(label, status="ok", large=True, in_size=100, out=10, wall=1.0, peak=100.0, refs=((50, 10.0),),
        worst=40.0, bound=1.0):
    r = {"label": label, "status": status, "large": large, "in_size": in_size,
         "ours": {"out_size": out if status == "ok" else None, "wall": wall, "user": wall, "peak": peak,
                  "counters": None, "message": ""},
         "fidelity": {"worst": worst, "mean": worst, "counts": True, "note": ""} if status == "ok" else None,
         "bound": {"seconds": bound}}
    if label.endswith(".pptx"):
        r["im"] = {"ok": True, "size": refs[0][0], "wall": refs[0][1]}
        r["vips"] = {"ok": True, "size": refs[-1][0], "wall": refs[-1][1]}
    return r


class TargetsTest(unittest.TestCase):
    """Each target holds, is missed, or is not measured, on the right decks."""

    def verdicts(self, rows):
        return [h for h, _ in corpus.targets(rows)]

    def test_cases(self):
        small = row("a.pptx", large=False, out=90, worst=20.0)  # not a large deck: only fidelity counts
        cases = [
            ("all hold", [row("perf.pptx", out=40, wall=3.0, bound=2.5), row("perf.ppt", wall=2.0, bound=2.0)],
             [True, True, True, True, True]),
            # best reference: the smaller size of one tool, the shorter time of the other
            ("size just over", [row("perf.pptx", out=46, refs=((60, 20.0), (50, 30.0)), bound=5.0)],
             [False, True, True, True, True]),
            ("time over, bound over", [row("perf.pptx", out=10, wall=4.0, refs=((50, 10.0),), bound=2.0)],
             [True, False, True, True, False]),
            ("memory of the biggest deck", [row("p1.pptx", in_size=10, peak=900.0), row("p2.pptx", in_size=48, peak=200.0)],
             [True, True, True, True, True]),
            ("a failed large deck misses", [row("perf.pptx"), row("perf.ppt", status="failed")],
             [True, True, False, True, False]),
            ("low PSNR anywhere", [row("perf.pptx"), small], [True, True, True, False, True]),
            ("no large decks", [small], [None, None, None, False, None]),
        ]
        for name, rows, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.verdicts(rows), expected)

    def test_unrenderable_input_is_not_counted(self):
        r = row("x.pptx", large=False)
        r["fidelity"] = {"worst": None, "mean": None, "counts": False, "note": "input not renderable"}
        self.assertEqual(self.verdicts([r])[3], None)
        r2 = row("y.pptx", large=False, worst=35.0)
        held = corpus.targets([r, r2])[3]
        self.assertTrue(held[0])
        self.assertIn("x.pptx", held[1])


class ReferencePipelineTest(unittest.TestCase):
    def test_pictures_capped_and_package_intact(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "in.pptx")
            entries = [("[Content_Types].xml", "<Types/>"), ("ppt/slides/slide1.xml", "<sld/>"),
                       ("ppt/media/image1.jpeg", jpeg_bytes((2400, 1200))),
                       ("ppt/media/image2.png", png_bytes((3000, 600))),
                       ("ppt/media/image3.jpg", jpeg_bytes((200, 100))),   # small: recompressing gains nothing
                       ("ppt/media/image4.jpeg", b"\xff\xd8\xff not a picture")]
            write_package(src, entries)
            for tool in ("im", "vips"):
                with self.subTest(tool=tool):
                    out = os.path.join(d, tool + ".pptx")
                    r = subprocess.run([os.path.join(BENCH, "reference-pipeline"), tool, src, out],
                                       stderr=subprocess.PIPE)
                    self.assertEqual(r.returncode, 0, r.stderr.decode())
                    with zipfile.ZipFile(out) as z:
                        self.assertIsNone(z.testzip())
                        names = z.namelist()
                        self.assertEqual(names[0], "[Content_Types].xml")
                        self.assertEqual(sorted(names), sorted(n for n, _ in entries))
                        big = Image.open(io.BytesIO(z.read("ppt/media/image1.jpeg")))
                        self.assertEqual((big.format, big.size), ("JPEG", (1024, 512)))
                        wide = Image.open(io.BytesIO(z.read("ppt/media/image2.png")))
                        self.assertEqual((wide.format, wide.size), ("PNG", (1024, 205)))
                        self.assertEqual(z.read("ppt/slides/slide1.xml"), b"<sld/>")
                        self.assertEqual(z.read("ppt/media/image4.jpeg"), entries[5][1])
                        self.assertLessEqual(len(z.read("ppt/media/image3.jpg")), len(entries[4][1]))

    def test_not_a_package_fails(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "in.pptx")
            with open(src, "wb") as f:
                f.write(b"not a zip")
            r = subprocess.run([os.path.join(BENCH, "reference-pipeline"), "vips", src, os.path.join(d, "o.pptx")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertNotEqual(r.returncode, 0)
            self.assertFalse(os.path.exists(os.path.join(d, "o.pptx")))


STAND_IN = r'''#!/usr/bin/python3
# Stand-in for the command line: what it does depends on the input's name.
import os, shutil, signal, sys, time
src, dst = sys.argv[2], sys.argv[4]
name = os.path.basename(src)
if sys.argv[1] != "-i" or sys.argv[3] != "-o" or len(sys.argv) != 5:
    sys.exit(1)
if name.endswith(".ppt"):
    print("standin: the optimization failed: " + src, file=sys.stderr); sys.exit(2)
if name.startswith("memory"):
    block = b"x" * 150_000_000
    end = os.times().user + 0.4
    while os.times().user < end:
        pass
if name.startswith("noout"):
    sys.exit(0)
if name.startswith("crash"):
    os.kill(os.getpid(), signal.SIGSEGV)
if name.startswith("locked"):
    print("standin: the file is encrypted", file=sys.stderr); sys.exit(3)
shutil.copyfile(src, dst)
print("pictures: optimized=2 skipped=1 unchanged=0", file=sys.stderr)
'''


class RunnerTest(unittest.TestCase):
    """The whole runner over a small folder, with a stand-in for the command line."""

    def test_rows_for_every_outcome(self):
        deck = corpus_file("python-pptx/test_slides.pptx")
        with tempfile.TemporaryDirectory() as d:
            folder = os.path.join(d, "decks", "sub")
            os.makedirs(folder)
            for name in ("memory.pptx", "noout.pptx", "crash.pptx", "locked.pptx", "plain.PPTX"):
                os.symlink(deck, os.path.join(folder, name))
            os.symlink(corpus_file("debian/ppt.ppt"), os.path.join(folder, "old.ppt"))
            with open(os.path.join(folder, "notes.docx"), "w") as f:
                f.write("ignored")
            standin = os.path.join(d, "standin")
            with open(standin, "w") as f:
                f.write(STAND_IN)
            os.chmod(standin, 0o755)
            out = os.path.join(d, "table.md")
            r = subprocess.run([RUNNER, "--out", out, "--jobs", "2", os.path.join(d, "decks")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=runner_env(SVTR_BENCH_CMD=standin, SVTR_BENCH_CACHE=os.path.join(d, "cache")))
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            with open(out) as f:
                table = f.read()
            with open(os.path.splitext(out)[0] + ".json") as f:
                result = json.load(f)
        self.assertEqual(r.stdout.decode(), table)
        rows = {row["label"]: row for row in result["rows"]}
        self.assertEqual(sorted(rows), ["sub/crash.pptx", "sub/locked.pptx", "sub/memory.pptx", "sub/noout.pptx",
                                        "sub/old.ppt", "sub/plain.PPTX"])
        expected = {"sub/crash.pptx": "failed (signal 11)", "sub/locked.pptx": "encrypted",
                    "sub/memory.pptx": "ok", "sub/noout.pptx": "failed (exit 0, no output)",
                    "sub/old.ppt": "failed", "sub/plain.PPTX": "ok"}
        self.assertEqual({k: v["status"] for k, v in rows.items()}, expected)

        size = os.path.getsize(deck)
        memory = rows["sub/memory.pptx"]
        self.assertEqual((memory["in_size"], memory["ours"]["out_size"]), (size, size))
        self.assertGreater(memory["ours"]["peak"], 150.0)
        self.assertLess(memory["ours"]["peak"], 300.0)
        self.assertGreaterEqual(memory["ours"]["user"], 0.35)
        self.assertGreaterEqual(memory["ours"]["wall"], memory["ours"]["user"] * 0.9)
        self.assertEqual(memory["ours"]["counters"], {"optimized": 2, "skipped": 1, "unchanged": 0})
        self.assertEqual(memory["fidelity"]["worst"], 99.0)  # an unchanged copy renders identically
        for tool in ("im", "vips"):
            self.assertTrue(memory[tool]["ok"])
            self.assertLess(memory[tool]["size"], size)  # the deck holds a JPEG worth recompressing
        self.assertGreater(memory["bound"]["seconds"], 0.0)
        self.assertLess(rows["sub/plain.PPTX"]["ours"]["peak"], 100.0)
        self.assertNotIn("im", rows["sub/old.ppt"])  # no generic pipeline for compound files

        line = next(l for l in table.splitlines() if l.startswith("| sub/memory.pptx |"))
        cells = [c.strip() for c in line.strip("|").split("|")]
        best = min(memory["im"]["size"], memory["vips"]["size"])
        self.assertEqual(cells[corpus.COLUMNS.index("saved %")], "0.0")
        self.assertEqual(cells[corpus.COLUMNS.index("size ours/best")], "%.2f" % (size / best))
        self.assertEqual(cells[corpus.COLUMNS.index("optimized")], "2")
        old = next(l for l in table.splitlines() if l.startswith("| sub/old.ppt |"))
        self.assertIn("n/a", old)
        self.assertIn("standin: the optimization failed", table)
        self.assertIn("| **total (completed)** | 2/6 ok |", table)
        summary = table.strip().splitlines()[-1]
        self.assertTrue(summary.startswith("Summary: 6 decks ("), summary)
        self.assertIn("targets held 1/5", summary)  # fidelity holds; no large deck for the others

    def test_missing_tools_fail_clearly(self):
        visible = {}
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            if os.path.isdir(folder):
                for name in os.listdir(folder):
                    visible.setdefault(name, os.path.join(folder, name))
        cases = [("soffice", {}, "LibreOffice"), ("vipsthumbnail", {}, "libvips"),
                 (None, {"SVTR_BENCH_CONVERT": "/usr/local/bin/no-such-convert"}, "ImageMagick"),
                 (None, {"SVTR_BENCH_CONVERT": "/bin/true"}, "ImageMagick")]  # a convert that is not ImageMagick
        for hidden, extra, named in cases:
            with self.subTest(named=named, hidden=hidden, extra=extra), tempfile.TemporaryDirectory() as d:
                bin_dir = os.path.join(d, "bin")
                os.mkdir(bin_dir)
                for name, path in visible.items():
                    if name != hidden:
                        os.symlink(path, os.path.join(bin_dir, name))
                out = os.path.join(d, "table.md")
                r = subprocess.run([RUNNER, "--out", out, "--no-large", CORPUS], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=runner_env(PATH=bin_dir, **extra))
                self.assertEqual(r.returncode, 2)
                self.assertIn(named, r.stderr.decode())
                self.assertEqual(r.stdout, b"")
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
