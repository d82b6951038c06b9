#!/usr/bin/python3
"""Times Word 97-2003 files crafted against the document reader: each handler given runs every
file once (flattening allowed, 120 s at most, under /usr/bin/time), and one line a run says
wall and CPU seconds, peak memory and the output's size.

    /usr/bin/python3 bench/doc/crafted.py HANDLER [HANDLER...]

HANDLER is an svtr-handler (built with the tests; a release build is the fair figure). The
files: the reproducers of fuzz/found/doc/, the tests' smaller copies (testdata/doc/
make_fixtures.py, made once into bench/cache/doc) and a fan-out two levels deep of a thousand
references a level.
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'testdata', 'doc'))
import make_fixtures  # noqa: E402

CACHE = os.path.join(ROOT, 'bench', 'cache', 'doc')


def files():
    fixtures = os.path.join(CACHE, 'fixtures')
    if not os.path.exists(os.path.join(fixtures, 'repeated_pages.doc')):
        subprocess.run([sys.executable, os.path.join(ROOT, 'testdata', 'doc', 'make_fixtures.py'), fixtures],
                       check=True)
    two_levels = os.path.join(CACHE, 'fanout-2x1000.doc')
    if not os.path.exists(two_levels):
        make_fixtures.fanout(os.path.join(fixtures, 'pictures.doc'), two_levels, 2, 1000)
    found = os.path.join(ROOT, 'fuzz', 'found', 'doc')
    return ([os.path.join(found, name) for name in sorted(os.listdir(found))] + [two_levels] +
            [os.path.join(fixtures, name) for name in ('fanout.doc', 'repeated_pages.doc', 'counts.doc')])


def run(handler, path, out, work):
    """One run under /usr/bin/time: (result, wall s, CPU s, peak KB, output bytes)."""
    times = os.path.join(work, 'time')
    try:
        result = subprocess.run(['/usr/bin/time', '-o', times, '-f', '%e %U %S %M', handler, '--kind', 'doc',
                                 '--flatten', 'yes', '-i', path, '-o', out],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        wall, user, system, peak = open(times).read().split()[-4:]
        return ('exit %d' % result.returncode, float(wall), float(user) + float(system), int(peak),
                os.path.getsize(out) if os.path.exists(out) else 0)
    except subprocess.TimeoutExpired:
        return ('stopped at 120 s', 120.0, float('nan'), 0, 0)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    paths = files()
    print('handler\tfile\tinput\tresult\twall s\tCPU s\tpeak KB\toutput')
    with tempfile.TemporaryDirectory() as work:
        for handler in sys.argv[1:]:
            for path in paths:
                out = os.path.join(work, 'out.doc')
                if os.path.exists(out):
                    os.remove(out)
                status, wall, cpu, peak, size = run(handler, path, out, work)
                print('%s\t%s\t%d\t%s\t%.2f\t%.2f\t%d\t%d' % (handler, os.path.basename(path),
                                                              os.path.getsize(path), status, wall, cpu, peak, size))
                sys.stdout.flush()


if __name__ == '__main__':
    main()
