#!/usr/bin/env python3
"""Structure figures of the tree, read from the quoted includes of src/:

  folder arrows and circles   folders of src/ that reach each other
  unit circles                a unit is one class's header and sources
                              (same base name, same folder); units that
                              include each other in a ring
  arrows back up              folder arrows that close a folder circle
  kelbinterface.h includers   .cpp files of src/, tests/, bench/ and fuzz/
                              that include it, directly or through a header
  KelbInterface in jobs       distinct members called on a KelbInterface by
                              the board jobs (by name, wherever they live) and
                              by every folder but the faces and hosts (link,
                              util, cli, app, desktop, pages, mobile)
  direct dialogs              files outside the desktop dialog service that
                              open a QMessageBox, QFileDialog or QInputDialog

Usage: scripts/structure-figures.py  (from the checkout).
       scripts/structure-figures.py --check
         fails (exit 1) on a folder circle or on an include between two
         folders that must not reach each other either way (WALLS), naming
         each include."""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, 'src')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FACES = {'link', 'util', 'cli', 'app', 'desktop', 'pages', 'mobile'}
# Jobs by name, wherever they live: the board jobs the connection object owns.
JOBS = ('fwhandshake', 'fwuploader', 'fwuploadrun', 'fwchunkwriter', 'swdprogrammer', 'updatemigration',
        'configrestorerun', 'configbackups', 'ridecontrols', 'ridelogger', 'profilestore', 'fwhelper',
        'speedooverlay', 'loganalysismodel')
DIALOG_SERVICE = {'desktopaskuser.cpp', 'desktopaskuser.h'}
# Folders that share no include in either direction: the host that shows
# board code and the walled process that runs it, each linked into a module
# of its own.
WALLS = (('boardcode', 'boardprocess'),)


def sources(top, exts=('.h', '.hpp', '.cpp', '.cc')):
    for d, _, fs in os.walk(top):
        for f in fs:
            if f.endswith(exts):
                yield os.path.join(d, f)


def read(path):
    with open(path, encoding='utf-8', errors='replace') as fh:
        return fh.read()


def strongly_connected(nodes, edges):
    index, low, stack, on, out, counter = {}, {}, [], set(), [], [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out



def file_map_faults(header_text):
    """The header names, in each group's heading, the file that defines the
    group's members: '(kelbinterface_x.cpp'. Every member function declared
    outside the signals must be defined in the file its group names, inline,
    or (for a nested type) in it too."""
    folder_of = os.path.join(SRC, 'link')
    defined = defaultdict(set)
    for f in os.listdir(folder_of):
        if f.startswith('kelbinterface') and f.endswith('.cpp'):
            for m in re.finditer(r'^[^\n/#]*?\bKelbInterface::(?:\w+::)?(~?\w+)\s*\(', read(os.path.join(folder_of, f)), re.M):
                defined[m.group(1)].add(f)
    lines = header_text.split('\n')
    start = next(i for i, l in enumerate(lines) if l.startswith('class KelbInterface'))
    named = None
    in_signals = False
    misnamed, unnamed = [], []
    decl = re.compile(r'^\s{4,8}(?:Q_INVOKABLE |static |virtual |explicit |constexpr )*'
                      r'[\w:<>,\s\*&]*?[\s\*&]?(~?\w+)\(')
    for l in lines[start + 1:]:
        if l.startswith('};'):
            break
        label = l.strip()
        if re.match(r'^(public|private|protected)?\s*(slots|signals)?\s*:$', label):
            in_signals = label == 'signals:'
            continue
        tag = re.search(r'\((kelbinterface\w*\.cpp)', l)
        if tag and label.startswith('//'):
            named = tag.group(1)
            continue
        if in_signals or label.startswith('//'):
            continue
        m = decl.match(l)
        if not m or '=' in l.split('(')[0]:
            continue
        name = m.group(1)
        if name in ('Q_OBJECT',) or re.search(r'\)\s*(const\s*)?(override\s*)?\{', l):
            continue
        where = defined.get(name, set())
        if not where:
            continue  # declared only (pure, defaulted) or defined inline further down
        if named is None:
            unnamed.append(name)
        elif named not in where:
            misnamed.append(f"{name}: in {', '.join(sorted(where))}, header names {named}")
    return misnamed, unnamed

def main(check=False):
    files = list(sources(SRC))
    texts = {p: read(p) for p in files}
    headers = defaultdict(set)
    for p in files:
        if p.endswith(('.h', '.hpp')):
            headers[os.path.basename(p)].add(p)

    def folder(p):
        return os.path.relpath(p, SRC).split(os.sep)[0]

    def unit(p):
        return os.path.join(os.path.dirname(p), os.path.splitext(os.path.basename(p))[0].split('_')[0])

    def resolve(name):
        found = headers.get(os.path.basename(name))
        return next(iter(found)) if found and len(found) == 1 else None

    folder_edges, unit_edges = defaultdict(set), defaultdict(set)
    through_walls = []
    walled = {frozenset(w) for w in WALLS}
    for p, text in texts.items():
        for name in INCLUDE.findall(text):
            h = resolve(name)
            if not h:
                continue
            if folder(h) != folder(p):
                folder_edges[folder(p)].add(folder(h))
                if frozenset((folder(p), folder(h))) in walled:
                    through_walls.append(f"{os.path.relpath(p, ROOT)} includes {os.path.relpath(h, ROOT)}")
            if unit(h) != unit(p):
                unit_edges[unit(p)].add(unit(h))

    folders = set(folder_edges) | {b for v in folder_edges.values() for b in v}
    folder_circles = strongly_connected(folders, folder_edges)
    in_circle = {f: i for i, c in enumerate(folder_circles) for f in c}
    back_up = sum(1 for a, bs in folder_edges.items() for b in bs
                  if a in in_circle and in_circle.get(b) == in_circle[a])
    if check:
        for c in folder_circles:
            print("folder circle:", " ".join(c))
        for line in sorted(through_walls):
            print("through a wall:", line)
        print(f"{len(folders)} folders, {len(folder_circles)} folder circles, "
              f"{len(through_walls)} includes through {', '.join('/'.join(w) for w in WALLS)}")
        return 1 if folder_circles or through_walls else 0
    units = set(unit_edges) | {b for v in unit_edges.values() for b in v}
    unit_circles = strongly_connected(units, unit_edges)

    print(f"folders: {len(folders)}, folder arrows: {sum(len(v) for v in folder_edges.values())}, "
          f"folder circles: {len(folder_circles)}")
    for c in folder_circles:
        print("  folder circle:", " ".join(c))
    print(f"folder arrows inside a circle (running back up): {back_up}")
    print(f"unit circles: {len(unit_circles)} (largest {max((len(c) for c in unit_circles), default=0)} units)")
    for c in unit_circles:
        print("  unit circle:", " ".join(os.path.relpath(u, ROOT) for u in c[:8]), "..." if len(c) > 8 else "")

    # Who includes kelbinterface.h, directly or through a project header.
    every = {p: read(p) for top in ('src', 'tests', 'bench', 'fuzz')
             for p in sources(os.path.join(ROOT, top))}
    all_headers = defaultdict(set)
    for p in every:
        if p.endswith(('.h', '.hpp')):
            all_headers[os.path.basename(p)].add(p)
    memo = {}

    def reaches(path, seen=None):
        if path in memo:
            return memo[path]
        seen = seen or set()
        seen.add(path)
        hit = False
        for name in INCLUDE.findall(every.get(path, '')):
            base = os.path.basename(name)
            if base == 'kelbinterface.h':
                hit = True
                break
            for h in all_headers.get(base, ()):
                if h not in seen and reaches(h, seen):
                    hit = True
                    break
            if hit:
                break
        memo[path] = hit
        return hit

    cpps = [p for p in every if p.endswith(('.cpp', '.cc'))]
    print(f"kelbinterface.h includers: {sum(1 for p in cpps if reaches(p))} of {len(cpps)} .cpp files")
    header = os.path.join(SRC, 'link', 'kelbinterface.h')
    if os.path.exists(header):
        h = read(header)
        print(f"kelbinterface.h: {h.count(chr(10))} lines, {h.count('Q_INVOKABLE')} invokables, "
              f"{len(INCLUDE.findall(h))} project includes")
        misnamed, unnamed = file_map_faults(h)
        print(f"kelbinterface.h members whose file the header names wrongly: {len(misnamed)}, "
              f"in no named file: {len(unnamed)}")
        for m in misnamed + unnamed:
            print("  ", m)

    # KelbInterface members the jobs call.
    members = set()
    call = re.compile(r'\b(?:m?[Kk]elb|mInterface|interface)\s*->\s*([A-Za-z_]\w*)')
    for p, text in texts.items():
        is_job = os.path.basename(p).startswith(JOBS)
        if (folder(p) in FACES and not is_job) or 'KelbInterface' not in text:
            continue
        members.update(call.findall(text))
    print(f"KelbInterface members called by jobs: {len(members)}")

    dialog = re.compile(r'\bQ(MessageBox|FileDialog|InputDialog)\b')
    direct = sorted(os.path.relpath(p, ROOT) for p, t in texts.items()
                    if dialog.search(t) and os.path.basename(p) not in DIALOG_SERVICE)
    print(f"files opening a dialog outside the dialog service: {len(direct)}")
    for p in direct:
        print("  ", p)
    loops = sorted(os.path.relpath(p, ROOT) for p, t in texts.items()
                   if 'QEventLoop' in t and folder(p) != 'base')
    print(f"files spinning a QEventLoop outside src/base: {len(loops)}")
    return 0


if __name__ == '__main__':
    sys.exit(main(check='--check' in sys.argv[1:]))
