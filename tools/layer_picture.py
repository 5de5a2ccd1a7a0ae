#!/usr/bin/env python3
"""Draws the folders of src/ and which include which, from the #include lines
themselves (unit tests and the test support left out),
as a Mermaid graph with the edges that another path already implies left out.

Usage: tools/layer_picture.py [SRC_DIR]   (prints the graph on stdout)"""
import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'src')
include = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.M)
edges = {}
for folder in sorted(os.listdir(src)):
    path = os.path.join(src, folder)
    if not os.path.isdir(path) or folder == 'testing':
        continue
    edges.setdefault(folder, set())
    for name in os.listdir(path):
        if not name.endswith(('.h', '.cpp')) or name.endswith('_test.cpp'):
            continue
        with open(os.path.join(path, name), encoding='utf-8') as f:
            for target in include.findall(f.read()):
                if target != folder:
                    edges[folder].add(target)


def reaches(start, goal, skip_edge):
    seen, todo = set(), [start]
    while todo:
        at = todo.pop()
        for to in edges.get(at, ()):
            if (at, to) == skip_edge or to in seen:
                continue
            if to == goal:
                return True
            seen.add(to)
            todo.append(to)
    return False


print('graph TD')
for folder in sorted(edges):
    if not edges[folder]:
        print(f'  {folder}')
    for to in sorted(edges[folder]):
        if not reaches(folder, to, (folder, to)):
            print(f'  {folder} --> {to}')
