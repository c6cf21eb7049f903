#!/usr/bin/env python3
"""Fails when a committed generated source is not what its generator writes from the committed
input, so a table is never edited by hand or left behind after its input changed.

    python3 tools/check_generated.py GENERATOR INPUT COMMITTED_OUTPUT

The generator is run as `python3 GENERATOR INPUT OUT` into a temporary directory.
"""

import difflib
import os
import subprocess
import sys
import tempfile

MAX_DIFF_LINES = 40


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    generator, source, committed = sys.argv[1:]
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, os.path.basename(committed))
        subprocess.run([sys.executable, generator, source, fresh], check=True,
                       stdout=subprocess.DEVNULL)
        with open(fresh, encoding='latin-1') as fh:
            want = fh.readlines()
    with open(committed, encoding='latin-1') as fh:
        have = fh.readlines()
    if want == have:
        print('%s matches %s' % (committed, os.path.basename(generator)))
        return 0
    diff = list(difflib.unified_diff(have, want, committed, 'regenerated'))
    sys.stdout.writelines(diff[:MAX_DIFF_LINES])
    if len(diff) > MAX_DIFF_LINES:
        print('... %d more diff lines' % (len(diff) - MAX_DIFF_LINES))
    print('%s is out of date: run python3 %s' % (committed, generator))
    return 1


if __name__ == '__main__':
    sys.exit(main())
