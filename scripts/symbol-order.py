#!/usr/bin/env python3
"""Writes cmake/symbol-order.txt, the order in which the linker lays out the
functions of the program and its libraries (fernwick-tool, fernwick-tool-core.so,
fernwick-tool-ui.so), from recorded runs of the jobs a user waits for:

  1. fernwick-tool --version
  2. fernwick-tool --kelbTcp 127.0.0.1:PORT --getMcConf FILE   (the simulated
     controller, tests/support/fw_sim_peer, on PORT)
  3. fernwick-tool --screenshot FILE        (the desktop window, offscreen)

Every function a run calls is listed once, those of an earlier run first, so
that what a job runs sits on a few neighbouring pages of each library instead
of one page here and one there (the kernel maps a library's pages around each
one touched). Functions that are gone are skipped by the linker, and new ones
are laid out after the listed ones: the file only needs regenerating when the
jobs' code has moved a good deal (a library's resident size in the job, read
from /proc/PID/smaps, has grown).

To regenerate (valgrind installed, a build of the program and of fw_sim_peer
in BUILD, about two minutes):
  scripts/symbol-order.py BUILD
  (then rebuild: the three images relink with the new order)
With --from DIR the callgrind outputs version.cg, getmc.cg and window.cg
already in DIR are read instead of recording new ones."""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'cmake', 'symbol-order.txt')
IMAGES = ('fernwick-tool', 'fernwick-tool-core.so', 'fernwick-tool-ui.so')
RUNS = ('version', 'getmc', 'window')
# A symbol as the compiler names it: mangled C++, a C name, or a GCC clone of
# either (foo.cold, foo.constprop.0).
SYMBOL = re.compile(r'^[A-Za-z_][A-Za-z0-9_.$]*$')


def record(build, out_dir):
    tool = os.path.join(build, 'src', 'app', 'fernwick-tool')
    peer_program = os.path.join(build, 'tests', 'support', 'fw_sim_peer')
    home = tempfile.mkdtemp(prefix='symbol-order-')
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + '/config', XDG_DATA_HOME=home + '/data',
               XDG_CACHE_HOME=home + '/cache', XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM='offscreen')
    # A user's window starts with the introduction done.
    os.makedirs(home + '/config/Fernwick')
    with open(home + '/config/Fernwick/Fernwick Tool.conf', 'w') as f:
        f.write('[General]\nintro_done=true\nintroVersion=1\n')

    def callgrind(name, args):
        cmd = ['valgrind', '--tool=callgrind', '--demangle=no', '--compress-strings=no', '--compress-pos=no',
               '--dump-line=no', '--callgrind-out-file=' + os.path.join(out_dir, name + '.cg'), tool] + args
        with open(os.path.join(out_dir, name + '.log'), 'w') as log:
            if subprocess.call(cmd, env=env, stdout=log, stderr=subprocess.STDOUT) != 0:
                sys.exit('%s failed: see %s' % (' '.join(args), log.name))

    callgrind('version', ['--version'])
    peer = subprocess.Popen([peer_program, '--no-pty', '--data-dir', home + '/sim'], stdout=subprocess.PIPE, text=True)
    try:
        port = None
        deadline = time.time() + 30
        while port is None and time.time() < deadline:
            line = peer.stdout.readline()
            if not line:
                break
            if line.startswith('PORT '):
                port = line.split()[1]
        if port is None:
            sys.exit('the simulated controller printed no port')
        callgrind('getmc', ['--kelbTcp', '127.0.0.1:' + port, '--getMcConf', home + '/conf.xml'])
    finally:
        peer.kill()
        peer.wait()
    callgrind('window', ['--screenshot', home + '/shot.png'])
    if not os.path.exists(home + '/shot.png'):
        sys.exit('the window run saved no picture: see ' + os.path.join(out_dir, 'window.log'))


def functions_of(path):
    """The functions of the program's images that a callgrind output names, in
    the order the output first names them."""
    names = []
    seen = set()
    ours = False
    with open(path, errors='replace') as f:
        for line in f:
            if line.startswith('ob='):
                ours = os.path.basename(line[3:].strip()) in IMAGES
            elif line.startswith('fn=') and ours:
                name = line[3:].strip()
                if SYMBOL.match(name) and name not in seen:
                    seen.add(name)
                    names.append(name)
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('build', nargs='?', help='the build folder to record runs of')
    parser.add_argument('--from', dest='source', help='a folder with version.cg, getmc.cg and window.cg')
    args = parser.parse_args()
    if not args.source and not args.build:
        parser.error('name a build folder or --from DIR')
    source = args.source or tempfile.mkdtemp(prefix='symbol-order-cg-')
    if not args.source:
        record(os.path.abspath(args.build), source)
    order = []
    seen = set()
    for run in RUNS:
        # Sorted within a run, so that a new recording of the same code
        # writes the same file.
        for name in sorted(functions_of(os.path.join(source, run + '.cg'))):
            if name not in seen:
                seen.add(name)
                order.append(name)
    with open(OUT + '.new', 'w') as f:
        f.write('\n'.join(order) + '\n')
    os.replace(OUT + '.new', OUT)
    print('%d functions written to %s' % (len(order), os.path.relpath(OUT, ROOT)))


if __name__ == '__main__':
    main()
