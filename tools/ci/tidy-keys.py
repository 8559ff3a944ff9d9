#!/usr/bin/env python3
"""Prints, for each unit under ROOT in BUILD's compile commands whose path
from ROOT matches PART (a regular expression, matched at its start), a key
and the unit: the hash of all that clang-tidy's findings on it depend on, so
that a unit found clean once need not be analysed again until one of them
changes. That is clang-tidy's version and configuration, the extra
arguments, the unit's compile command (ROOT left out, so that another clone
shares the keys), and the contents of every file that the unit includes, as
its compiler lists them. GoogleTest's units and resource scripts are left
out, as the analysis leaves them.

    tidy-keys.py BUILD ROOT PART [CLANG-TIDY-ARG...]
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

build, root, part, extra = sys.argv[1], sys.argv[2], re.compile(sys.argv[3]), sys.argv[4:]
entries = json.load(open(os.path.join(build, 'compile_commands.json')))
units = {}
for e in entries:
    f = e['file']
    if (f.startswith(root + '/') and not f.startswith(root + '/build/') and not f.endswith('.rc')
            and part.match(f[len(root) + 1:])):
        # clang-tidy reads a unit by each of its compile commands.
        units.setdefault(f, []).append(e)

common = hashlib.sha256()
common.update(subprocess.run(['clang-tidy', '--version'], capture_output=True, check=True).stdout)
for config in ('.clang-tidy', 'tests/.clang-tidy'):
    with open(os.path.join(root, config), 'rb') as c:
        common.update(c.read())
common.update('\0'.join(extra).encode())

contents = {}


def content(path):
    if path not in contents:
        with open(path, 'rb') as f:
            contents[path] = hashlib.sha256(f.read()).digest()
    return contents[path]


def key(unit):
    h = common.copy()
    for e in units[unit]:
        args = e['arguments'] if 'arguments' in e else shlex.split(e['command'])
        # The compile command without its output, listing what the unit includes.
        deps_args, skip = [], False
        for a in args:
            if skip:
                skip = False
            elif a in ('-o', '-MF', '-MT', '-MQ'):
                skip = True
            elif a not in ('-c', '-MD', '-MMD'):
                deps_args.append(a)
        listed = subprocess.run(deps_args + ['-M', '-MG'], cwd=e['directory'], capture_output=True,
                                check=True, text=True).stdout
        files = listed.replace('\\\n', ' ').split(':', 1)[1].split()
        h.update('\0'.join(a.replace(root, '.') for a in args).encode())
        for f in sorted(set(os.path.normpath(os.path.join(e['directory'], f)) for f in files)):
            h.update(f.replace(root, '.').encode())
            h.update(content(f))
    return h.hexdigest()


with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
    for unit, k in zip(sorted(units), pool.map(key, sorted(units))):
        print(k, unit)
