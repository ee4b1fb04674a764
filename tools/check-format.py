#!/usr/bin/env python3
"""Checks that every C++ source of the tree is as clang-format leaves it, with
the tree's .clang-format. Prints each file it would change and exits 1; exits 0
when all are formatted. Usage: check-format.py [TOP] (default: the tree of this
script); check-format.py --self-test checks the check on a made-up tree. KORVELL_CLANG_FORMAT names the program (default clang-format-14)."""
import os
import re
import subprocess
import sys

FOLDERS = ['platform', 'korvell', 'tests', 'bench', 'tools', 'dist']
SOURCE = re.compile(r'\.(h|cpp|h\.in)$')
SKIP = {'build', '.git', 'node_modules'}


def sources(top):
    for folder in FOLDERS:
        for d, subs, names in os.walk(os.path.join(top, folder)):
            subs[:] = sorted(s for s in subs if s not in SKIP and not s.startswith('build'))
            for n in sorted(names):
                if SOURCE.search(n):
                    yield os.path.join(d, n)


def self_test(program):
    """The check names a file that clang-format would change, and only that one."""
    import shutil
    import tempfile
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '.clang-format')
    with tempfile.TemporaryDirectory() as top:
        shutil.copy(here, os.path.join(top, '.clang-format'))
        os.makedirs(os.path.join(top, 'korvell'))
        with open(os.path.join(top, 'korvell', 'Kept.cpp'), 'w') as f:
            f.write('int Kept(int a) { return a + 1; }\n')
        with open(os.path.join(top, 'korvell', 'Loose.cpp'), 'w') as f:
            f.write('int  Loose( int a ){return a+1;}\n')
        run = subprocess.run([sys.executable, os.path.abspath(__file__), top], capture_output=True, text=True,
                             env=dict(os.environ, KORVELL_CLANG_FORMAT=program))
        named = [line.split(':')[0] for line in run.stdout.splitlines()]
        if run.returncode != 1 or named != [os.path.join('korvell', 'Loose.cpp')]:
            print(f'the check did not name just the unformatted file: exit {run.returncode}\n{run.stdout}')
            return 1
    return 0


def main():
    if sys.argv[1:2] == ['--self-test']:
        return self_test(os.environ.get('KORVELL_CLANG_FORMAT', 'clang-format-14'))
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    program = os.environ.get('KORVELL_CLANG_FORMAT', 'clang-format-14')
    files = list(sources(top))
    changed = []
    for i in range(0, len(files), 50):
        batch = files[i:i + 50]
        try:
            run = subprocess.run([program, '--style=file', '--dry-run', '--Werror', '--ferror-limit=1'] + batch,
                                 cwd=top, capture_output=True, text=True)
        except FileNotFoundError:
            print(f'{program}: not found (the package clang-format-14)')
            return 1
        if run.returncode == 0:
            continue
        for path in batch:
            one = subprocess.run([program, '--style=file', '--dry-run', '--Werror', '--ferror-limit=1', path],
                                 cwd=top, capture_output=True, text=True)
            if one.returncode != 0:
                changed.append(os.path.relpath(path, top))
    for path in changed:
        print(f'{path}: not as clang-format leaves it (run: {program} -i {path})')
    return 1 if changed else 0


if __name__ == '__main__':
    sys.exit(main())
