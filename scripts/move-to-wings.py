#!/usr/bin/env python3
"""Lays the area folders of the six trees out by scripts/wings.txt.

Every folder at the top of QeltCore/, QeltMac/, QeltCoreTests/, QeltMacTests/,
QeltCoreBenchmarks/ and QeltMacBenchmarks/, and every folder inside one of their wing
folders, goes where the table puts it: <Tree>/<wing>/<Folder>, or <Tree>/<Folder> for "-".
The folders move with `git mv`, and the files that name them follow:
- a path through a tree ("QeltCore/Media/...", "${CMAKE_SOURCE_DIR}/QeltMacTests/Services") in
  any tracked text file, the layout's own checks and their fixtures aside;
- a path relative to a tree in the tree's CMakeLists.txt ("Media/Codecs/*.cpp" and the like,
  comments aside);
- an include relative to the including file ("../Media/VideoFixture.h").
"Area/File.h" includes need nothing: every wing folder is an include root (cmake/QeltTargets.cmake).

Fails, moving nothing, when a folder is not in the table (an area added since the table was
written): add its line and run it again. A second run changes nothing.

Usage: move-to-wings.py [tree]   (the checkout, by default this one)
"""

import os
import re
import subprocess
import sys

TREES = ("QeltCore", "QeltMac", "QeltCoreTests", "QeltMacTests", "QeltCoreBenchmarks", "QeltMacBenchmarks")
TABLE = "scripts/wings.txt"
# The layout's own checks find areas wherever they are, and their fixtures are trees of their own.
UNTOUCHED = {TABLE, "scripts/move-to-wings.py", "scripts/move-to-wings-tests.sh", "scripts/check-areas.sh",
             "scripts/check-areas-tests.sh", "scripts/check-unused-types.py", "scripts/check-unused-types-tests.sh"}


def read_table(root):
    wings, place = [], {}
    with open(os.path.join(root, TABLE), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) != 2:
                sys.exit("move-to-wings: %s:%d: want \"wing <name>\" or \"<folder> <wing>\"" % (TABLE, number))
            if words[0] == "wing":
                wings.append(words[1])
            elif words[0] in place:
                sys.exit("move-to-wings: %s:%d: %s is listed twice" % (TABLE, number, words[0]))
            else:
                place[words[0]] = words[1]
    for name, wing in place.items():
        if wing != "-" and wing not in wings:
            sys.exit("move-to-wings: %s puts %s in %s, which is no wing" % (TABLE, name, wing))
    return wings, place


def folders(root, tree, wings):
    """(name, where it is now relative to the root) of the tree's folders."""
    base = os.path.join(root, tree)
    if not os.path.isdir(base):
        return
    for name in sorted(os.listdir(base)):
        if not os.path.isdir(os.path.join(base, name)):
            continue
        if name in wings:
            for inner in sorted(os.listdir(os.path.join(base, name))):
                if os.path.isdir(os.path.join(base, name, inner)):
                    yield inner, "%s/%s/%s" % (tree, name, inner)
        else:
            yield name, "%s/%s" % (tree, name)


def git(root, *args):
    return subprocess.run(("git",) + args, cwd=root, check=True, capture_output=True, text=True).stdout


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    wings, place = read_table(root)

    moves, where, unlisted = [], {}, []
    for tree in TREES:
        for name, now in folders(root, tree, wings):
            if name not in place:
                unlisted.append(now)
                continue
            wanted = "%s/%s" % (tree, name) if place[name] == "-" else "%s/%s/%s" % (tree, place[name], name)
            where[(tree, name)] = wanted
            if now != wanted:
                moves.append((now, wanted))
    if unlisted:
        for now in unlisted:
            print("move-to-wings: %s is not in %s: give it a wing (or \"-\")" % (now, TABLE), file=sys.stderr)
        return 1
    for old, new in moves:
        if os.path.exists(os.path.join(root, new)):
            print("move-to-wings: %s cannot move to %s, which exists" % (old, new), file=sys.stderr)
            return 1

    for old, new in moves:
        os.makedirs(os.path.dirname(os.path.join(root, new)), exist_ok=True)
        git(root, "mv", old, new)
        # What git does not track (a local build's leftovers) goes along, so no folder stays behind.
        rest = os.path.join(root, old)
        if os.path.isdir(rest):
            for folder, _, names in os.walk(rest, topdown=False):
                for n in names:
                    target = os.path.join(root, new, os.path.relpath(os.path.join(folder, n), rest))
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    os.replace(os.path.join(folder, n), target)
                os.rmdir(folder)
    for tree in TREES:
        for wing in wings:
            folder = os.path.join(root, tree, wing)
            if os.path.isdir(folder) and not os.listdir(folder):
                os.rmdir(folder)

    # A path through a tree: "<Tree>/[<wing>/]<Folder>" up to a "/" or the end of the name.
    wing_part = "(?:(?:%s)/)?" % "|".join(map(re.escape, wings)) if wings else ""
    through = {}
    for tree in TREES:
        names = sorted((n for (t, n) in where if t == tree), key=len, reverse=True)
        if names:
            through[tree] = re.compile(r"(?<![A-Za-z0-9_])%s/%s(%s)(?![A-Za-z0-9_])"
                                       % (re.escape(tree), wing_part, "|".join(map(re.escape, names))))
    # A path relative to the tree in its CMakeLists.txt: "<Folder>/..." starting a word or after
    # "${CMAKE_CURRENT_SOURCE_DIR}/".
    relative = {}
    for tree in TREES:
        names = sorted((n for (t, n) in where if t == tree), key=len, reverse=True)
        if names:
            relative[tree] = re.compile(r"((?:^|(?<=[\s(\"]))(?:\$\{CMAKE_CURRENT_SOURCE_DIR\}/)?)%s(%s)/"
                                        % (wing_part, "|".join(map(re.escape, names))))

    def new_of(path):
        for old, new in moves:
            if path == old or path.startswith(old + "/"):
                return new + path[len(old):]
        return path

    def old_of(path):
        for old, new in moves:
            if path == new or path.startswith(new + "/"):
                return old + path[len(new):]
        return path

    changed = 0
    for path in git(root, "ls-files", "-z").split("\0"):
        if not path or path in UNTOUCHED or not os.path.isfile(os.path.join(root, path)):
            continue
        with open(os.path.join(root, path), "rb") as f:
            data = f.read()
        if b"\0" in data:
            continue
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        out = text
        for tree, pattern in through.items():
            out = pattern.sub(lambda m, tree=tree: where[(tree, m.group(1))], out)
        tree = path.split("/", 1)[0]
        if path == tree + "/CMakeLists.txt" and tree in relative:
            def local(m, tree=tree):
                return m.group(1) + where[(tree, m.group(2))][len(tree) + 1:] + "/"
            out = "".join(line if line.lstrip().startswith("#") else relative[tree].sub(local, line)
                          for line in out.splitlines(keepends=True))
        if path.endswith((".h", ".cpp")) and moves:
            def include(m, path=path):
                before = os.path.dirname(old_of(path))
                target = os.path.normpath(os.path.join(before, m.group(2)))
                if before == os.path.dirname(path) and new_of(target) == target:
                    return m.group(0)
                now = os.path.relpath(new_of(target), os.path.dirname(path))
                return m.group(1) + now + '"'
            out = re.sub(r'^([ \t]*#[ \t]*include[ \t]+")(\.\./[^"]+)"', include, out, flags=re.M)
        if out != text:
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(out)
            changed += 1
    print("move-to-wings: %d folders moved, %d files rewritten" % (len(moves), changed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
