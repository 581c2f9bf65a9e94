#!/usr/bin/env python3
"""Checks that a configured build tree reaches every folder of the source
tree that has a CMakeLists.txt, and compiles every .c/.cpp file (or a file
that includes it).

usage: check_tree.py SOURCE_DIR BUILD_DIR
"""
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+\.(?:c|cpp))"', re.M)


def source_files(root):
    """Yields (folders with a CMakeLists.txt, C/C++ sources), relative to
    root, leaving out version control and build trees placed inside it."""
    folders, sources = [], []
    for here, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs
                         if d != '.git' and d != '__pycache__'
                         and not os.path.exists(os.path.join(here, d, 'CMakeCache.txt')))
        rel = os.path.relpath(here, root)
        if 'CMakeLists.txt' in files:
            folders.append(rel)
        sources += [os.path.normpath(os.path.join(rel, f)) for f in files
                    if f.endswith(('.c', '.cpp'))]
    return folders, sorted(sources)


def compiled_files(root, build):
    with open(os.path.join(build, 'compile_commands.json')) as f:
        entries = json.load(f)
    done = set()
    for e in entries:
        path = os.path.join(e['directory'], e['file'])
        done.add(os.path.relpath(os.path.realpath(path), os.path.realpath(root)))
    # units compiled as part of another one (#include "x.cpp")
    todo = list(done)
    while todo:
        unit = todo.pop()
        try:
            with open(os.path.join(root, unit), errors='replace') as f:
                text = f.read()
        except OSError:
            continue
        for name in INCLUDE.findall(text):
            inc = os.path.normpath(os.path.join(os.path.dirname(unit), name))
            if inc not in done:
                done.add(inc)
                todo.append(inc)
    return done


def main():
    root, build = sys.argv[1], sys.argv[2]
    folders, sources = source_files(root)
    faults = []
    for d in folders:
        if not os.path.exists(os.path.join(build, d, 'cmake_install.cmake')):
            faults.append('folder not added to the build: %s' % d)
    done = compiled_files(root, build)
    for s in sources:
        if s not in done:
            faults.append('source not in any target: %s' % s)
    for line in faults:
        print(line)
    print('%d folders, %d sources checked' % (len(folders), len(sources)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
