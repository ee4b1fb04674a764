#!/usr/bin/env python3
"""Checks the source layout of the libraries and programs:
  - no folder holds more than 40 source files;
  - every #include of a project header names its folder from the library root;
  - the folders of one library include each other in one direction only, but
    for the pairs in ALLOWED_BOTH_WAYS (owner and callback);
  - the folders listed under Layout in README.md are the folders of the tree.
Prints what breaks a rule and exits 1; exits 0 when the layout holds."""
import collections
import os
import re
import sys

ROOTS = ['platform/libvos', 'platform/libixo', 'korvell/libkvl', 'korvell/korvelld', 'korvell/korvell']
MAX_FILES = 40
# (root, folder, folder): both may include each other, with the reason.
ALLOWED_BOTH_WAYS = {
    ('platform/libixo', 'classify', 'settings'):
        'the user configuration owns its module list; a module asks it for the product folder',
}
SOURCE = re.compile(r'\.(h|cpp|h\.in)$')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def sources(top, root):
    for d, _, names in os.walk(os.path.join(top, root)):
        for n in names:
            if SOURCE.search(n):
                yield os.path.relpath(os.path.join(d, n), os.path.join(top, root))


def reaches(edges, start, goal, skip):
    seen, todo = set(), [start]
    while todo:
        a = todo.pop()
        for b in edges.get(a, ()):
            if skip(a, b) or b in seen:
                continue
            if b == goal:
                return True
            seen.add(b)
            todo.append(b)
    return False


def cycles(root, edges):
    """One fault per include edge that lies on a cycle of folders."""
    def allowed(a, b):
        return (root, min(a, b), max(a, b)) in ALLOWED_BOTH_WAYS
    faults = []
    for a in sorted(edges):
        for b in sorted(edges[a]):
            if not allowed(a, b) and reaches(edges, b, a, allowed):
                faults.append(f'{root}: {a or "."} includes {b or "."}, which leads back to {a or "."}')
    return faults


def readme_folders(top):
    """The folders named in README.md's Layout listing, as root/folder."""
    try:
        text = open(os.path.join(top, 'README.md'), encoding='utf-8').read()
    except OSError:
        return None
    block = re.search(r'^## Layout\n.*?^```\n(.*?)^```', text, re.M | re.S)
    if not block:
        return None
    named, root, parent = set(), None, None
    for line in block.group(1).splitlines():
        top_level = re.match(r'^(\S+)/\s', line + ' ')
        if top_level:
            root, parent = top_level.group(1), None
            continue
        sub = re.match(r'^  (\S+)/\s', line + ' ')
        if sub and root:
            parent = sub.group(1)
            named.add(f'{root}/{parent}')
            continue
        nested = re.match(r'^    (\S+)/\s', line + ' ')
        if nested and root and parent:
            named.add(f'{root}/{parent}/{nested.group(1)}')
    return named


def tree_folders(top, files):
    found = set()
    for root, rels in files.items():
        for rel in rels:
            d = os.path.dirname(rel)
            while d:
                found.add(f'{root}/{d}')
                d = os.path.dirname(d)
    return found


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    faults = []
    files = {root: sorted(sources(top, root)) for root in ROOTS}
    headers = {}  # base name -> roots that have it
    for root, rels in files.items():
        for rel in rels:
            headers.setdefault(os.path.basename(re.sub(r'\.in$', '', rel)), set()).add(root)
    for root, rels in files.items():
        count = collections.Counter(os.path.dirname(r) for r in rels)
        for folder, n in sorted(count.items()):
            if n > MAX_FILES:
                faults.append(f'{root}/{folder}: {n} source files (at most {MAX_FILES})')
        known = {re.sub(r'\.in$', '', r) for r in rels}
        edges = collections.defaultdict(set)
        for rel in rels:
            text = open(os.path.join(top, root, rel), encoding='utf-8', errors='replace').read()
            here = os.path.dirname(rel)
            for inc in INCLUDE.findall(text):
                if '/' not in inc:
                    if inc in headers:
                        faults.append(f'{root}/{rel}: "{inc}" does not name its folder')
                    continue
                if inc in known and os.path.dirname(inc) != here:
                    edges[here].add(os.path.dirname(inc))
        faults += cycles(root, edges)
    named = readme_folders(top)
    if named is None:
        faults.append('README.md: no Layout listing')
    else:
        found = tree_folders(top, files)
        for f in sorted(found - named):
            faults.append(f'{f}: not listed under Layout in README.md')
        for f in sorted(named - found):
            faults.append(f'README.md: Layout lists {f}, which holds no sources')
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
