#!/usr/bin/env python3
"""Checks that every library includes only what its CMake DEPS allow.

The layer table (one line per library: name|folder|deps|test_deps, written by CMake from the
quayset_subsystem calls) is the single source. A library's sources may include headers of the
libraries its DEPS reach (transitively); its tests and test support may also use what its
TEST_DEPS reach. `<wx/...>` is allowed only where an outside target whose name starts with "wx"
(wxWidgets::wxWidgets) is reached; one of our own libraries never counts. The DEPS graph itself
must have no cycle.

  check_layers.py <source dir> <layers.txt>
  check_layers.py --self-test
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


def read_layers(path):
    layers = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, folder, deps, test_deps = line.split('|')
            layers[name] = {
                'folder': folder,
                'deps': [d for d in deps.split(',') if d],
                'test_deps': [d for d in test_deps.split(',') if d],
            }
    return layers


def find_cycle(layers):
    """Returns a list of names forming a cycle of DEPS, or None."""
    state = {}

    def visit(name, path):
        state[name] = 'open'
        for dep in layers[name]['deps']:
            if dep not in layers:
                continue
            if state.get(dep) == 'open':
                return path[path.index(dep):] + [dep] if dep in path else path + [dep]
            if dep not in state:
                found = visit(dep, path + [dep])
                if found:
                    return found
        state[name] = 'done'
        return None

    for name in sorted(layers):
        if name not in state:
            found = visit(name, [name])
            if found:
                return found
    return None


def reach(layers, roots):
    """Names reachable through DEPS from roots (the roots included); outside targets kept as is."""
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        if name in layers:
            todo.extend(layers[name]['deps'])
    return seen


def owner_of(layers, rel_path):
    """The library whose folder holds rel_path most closely, or None."""
    best = None
    for name, layer in layers.items():
        folder = layer['folder'].rstrip('/') + '/'
        if rel_path.startswith(folder) and (best is None or len(folder) > len(layers[best]['folder']) + 1):
            best = name
    return best


def uses_wx(layers, reachable):
    return any(r.startswith('wx') and r not in layers for r in reachable)


def is_test_file(rel_path):
    return rel_path.endswith('_test.cpp') or '/testing/' in rel_path


def check(source_dir, layers):
    problems = []
    cycle = find_cycle(layers)
    if cycle:
        problems.append('DEPS form a cycle: ' + ' -> '.join(cycle))
    allowed = {name: reach(layers, [name]) for name in layers}
    allowed_in_tests = {
        name: reach(layers, [name] + layers[name]['test_deps']) for name in layers
    }
    for name, layer in sorted(layers.items()):
        root = os.path.join(source_dir, layer['folder'])
        for dirpath, dirnames, filenames in os.walk(root):
            for filename in sorted(filenames):
                if not filename.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, filename)
                rel = os.path.relpath(path, source_dir)
                if owner_of(layers, rel) != name:
                    continue  # a subfolder that is a library of its own
                reachable = allowed_in_tests[name] if is_test_file(rel) else allowed[name]
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    bracket, target = match.groups()
                    line = text.count('\n', 0, match.start()) + 1
                    if bracket == '<':
                        if target.startswith('wx/') and not uses_wx(layers, reachable):
                            problems.append(f'{rel}:{line}: <{target}> but {name} does not use wxWidgets')
                        continue
                    if not os.path.exists(os.path.join(source_dir, target)):
                        continue  # generated or local header
                    used = owner_of(layers, target)
                    if used is None or used in reachable:
                        continue
                    kind = 'TEST_DEPS' if is_test_file(rel) else 'DEPS'
                    problems.append(f'{rel}:{line}: includes "{target}" of {used}, '
                                    f'which the {kind} of {name} do not reach')
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as top:
        files = {
            'low/Low.h': '#pragma once\n',
            'high/High.h': '#include "low/Low.h"\n',
            'low/Bad.cpp': '#include "high/High.h"\n',
            'low/Window.cpp': '#include <wx/frame.h>\n',
            'low/Low_test.cpp': '#include "sim/Sim.h"\n',
            'sim/Sim.h': '#pragma once\n',
            'win/Window.cpp': '#include <wx/frame.h>\n#include "high/High.h"\n',
            'wxlike/Window.cpp': '#include <wx/frame.h>\n',
        }
        for rel, text in files.items():
            os.makedirs(os.path.join(top, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(top, rel), 'w') as f:
                f.write(text)
        layers = {
            'low': {'folder': 'low', 'deps': [], 'test_deps': ['sim']},
            'high': {'folder': 'high', 'deps': ['low'], 'test_deps': []},
            'sim': {'folder': 'sim', 'deps': [], 'test_deps': []},
            'win': {'folder': 'win', 'deps': ['high', 'wxWidgets::wxWidgets'], 'test_deps': []},
            'wxlike': {'folder': 'wxlike', 'deps': [], 'test_deps': []},
        }
        problems = check(top, layers)
        expected = ['low/Bad.cpp:1', 'low/Window.cpp:1', 'wxlike/Window.cpp:1']
        found = sorted(p.split(': ')[0] for p in problems)
        if found != expected:
            print('self-test: expected problems at', expected, 'got', problems)
            return 1
        layers['low']['deps'] = ['high']
        if not any('cycle' in p for p in check(top, layers)):
            print('self-test: a cycle of DEPS was not reported')
            return 1
    print('self-test passed')
    return 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 3:
        print(__doc__)
        return 2
    layers = read_layers(argv[2])
    problems = check(argv[1], layers)
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} include(s) cross a layer boundary that the CMake DEPS do not allow')
        return 1
    print(f'{len(layers)} libraries checked')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
