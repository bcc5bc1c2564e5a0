#!/usr/bin/env python3
"""Lists the types of QeltCore/ and QeltMac/ that the application never reaches.

A type that only tests, benchmarks or the screenshot tools use is unfinished work, or a
stand-in that has to say why it exists. The check follows the application's own code from
its programs (the sources of QeltMac/ outside the area folders, Tools/ and Bench/ aside, and the
share program QeltMacShare/; an area's folder may sit in a wing, scripts/wings.txt):
a header's group (Type.h with Type.cpp and Type+Aspect.cpp, and a .cpp of its folder that
has no header of its own and includes it) is reached when a reached group names one of the
types, functions or constants declared at namespace scope in the header and includes it,
directly or through other headers. Comments and string literals name nothing.

Every type declared at namespace scope in a header no reached group can get to must be
listed in scripts/unused-types.allow with its reason; a listed type the application now
reaches, or that no header declares any more, is a fault too, so the list only shrinks
as types go onto the path. A reason starting "todo:" marks one still to be put there.

Usage: check-unused-types.py [tree]   (the tree defaults to this checkout)
Status 0 when the list and the code agree, 1 on a fault, 2 on a tree it cannot read.
"""

import os
import re
import sys
from collections import defaultdict

TREES = ("QeltCore", "QeltMac", "QeltMacShare")
# Program folders whose code is no caller: the screenshot tools and the benchmark programs.
NOT_CALLERS = {("QeltMac", "Tools"), ("QeltMac", "Bench"), ("QeltMacShare", "Tools")}
ALLOW = os.path.join("scripts", "unused-types.allow")
WINGS = os.path.join("scripts", "wings.txt")

KEYWORDS = set(
    """alignas alignof decltype sizeof static_assert operator noexcept requires return if while for
    switch template typename using namespace class struct enum union typedef extern static inline
    constexpr consteval constinit const volatile explicit virtual friend public private protected
    void int bool char auto double float long short unsigned signed""".split()
)


def strip(src):
    """The code without comments, literals' contents and preprocessor lines."""
    src = re.sub(r'R"([^(\s]*)\(.*?\)\1"', '""', src, flags=re.S)
    out, i, n = [], 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            j = src.find("\n", i)
            i = n if j < 0 else j
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c in "\"'":
            j = i + 1
            while j < n and src[j] != c and src[j] != "\n":
                j += 2 if src[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return re.sub(r"^[ \t]*#[^\n]*(?:\\\n[^\n]*)*", " ", "".join(out), flags=re.M)


TYPE_RE = re.compile(
    r"\s*(?:template\s*<.*>\s*)?(?:typedef\s+)?(class|struct|union|enum(?:\s+(?:class|struct))?)\s+"
    r"(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;]*)?$",
    re.S,
)


def declared(code):
    """(types, other names) declared at namespace scope."""
    types, names = [], []

    def statement(text, has_body):
        m = TYPE_RE.match(text)
        if m:
            if has_body:
                types.append(m.group(2))
            return
        m = re.match(r"\s*(?:template\s*<.*>\s*)?using\s+([A-Za-z_]\w*)\s*=", text, re.S)
        if m:
            types.append(m.group(1))
            return
        if re.match(r"\s*(namespace|using|friend|typedef|extern\s*\"|static_assert|Q_[A-Z_]+\b)", text):
            return
        flat = text
        for _ in range(4):
            flat = re.sub(r"<[^<>]*>", "", flat)
        m = re.search(r"([A-Za-z_]\w*)\s*\(", flat)
        if not m:
            m = re.search(r"([A-Za-z_]\w*)\s*(?:=|\{|\[|$)", flat.strip())
        if m and m.group(1) not in KEYWORDS and not m.group(1).isupper():
            names.append(m.group(1))

    scopes, start = [], 0
    for m in re.finditer(r"[{};]", code):
        at_namespace = all(s == "ns" for s in scopes)
        if m.group(0) == "{":
            text = code[start:m.start()]
            if at_namespace and re.match(r"\s*(?:inline\s+)?namespace\b|\s*extern\s*\"\"\s*$", text):
                scopes.append("ns")
            else:
                if at_namespace:
                    statement(text, True)
                scopes.append("body")
            start = m.end()
        elif m.group(0) == "}":
            if scopes:
                scopes.pop()
            start = m.end()
        elif at_namespace:
            statement(code[start:m.start()], False)
            start = m.end()
    return types, names


def areas(root, tree):
    listing = os.path.join(root, tree, "CMakeLists.txt")
    if not os.path.isfile(listing):
        return set()
    with open(listing, encoding="utf-8") as f:
        return set(re.findall(r"^\s*qelt_area\(\s*%s\s+(\w+)" % tree, f.read(), flags=re.M))


def read_wings(root):
    """The wing folders' names (scripts/wings.txt), none when the tree has no table."""
    path = os.path.join(root, WINGS)
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.split()[1] for line in f if re.match(r"wing\s+\S", line)]


def read_allow(path):
    """{type: (line, reason)} and the faults of the file itself."""
    allowed, faults = {}, []
    if not os.path.isfile(path):
        return allowed, faults
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split(None, 1)
            name, reason = parts[0], parts[1].strip() if len(parts) > 1 else ""
            if not re.fullmatch(r"[A-Za-z_]\w*", name):
                faults.append("%s:%d: %r is no type name" % (ALLOW, number, name))
            elif not reason:
                faults.append("%s:%d: %s has no reason" % (ALLOW, number, name))
            elif name in allowed:
                faults.append("%s:%d: %s is listed twice" % (ALLOW, number, name))
            else:
                allowed[name] = (number, reason)
    return allowed, faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    if not os.path.isfile(os.path.join(root, "QeltCore", "CMakeLists.txt")):
        print("check-unused-types: no %s" % os.path.join(root, "QeltCore", "CMakeLists.txt"), file=sys.stderr)
        return 2

    wings = read_wings(root)
    files, roots = [], set()
    for tree in TREES:
        tree_areas = areas(root, tree)
        base = os.path.join(root, tree)
        for folder, dirs, names in os.walk(base):
            dirs.sort()
            parts = os.path.relpath(folder, root).split(os.sep)
            if len(parts) >= 2 and (parts[0], parts[1]) in NOT_CALLERS:
                continue
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    rel = "/".join(parts + [name]) if parts != ["."] else name
                    files.append(rel)
                    area = parts[2] if len(parts) >= 3 and parts[1] in wings else (
                        parts[1] if len(parts) >= 2 and parts[1] not in wings else None)
                    if area not in tree_areas:
                        roots.add(rel)
    fileset = set(files)
    raw = {}
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as handle:
            raw[f] = handle.read()
    code = {f: strip(s) for f, s in raw.items()}
    tokens = {f: set(re.findall(r"[A-Za-z_]\w*", s)) for f, s in code.items()}

    def include_roots(tree):
        return [tree] + [tree + "/" + w for w in wings if os.path.isdir(os.path.join(root, tree, w))]

    searched = {tree: include_roots(tree) + include_roots("QeltCore") + include_roots("QeltMac") for tree in TREES}

    def resolve(f, included):
        tree = f.split("/")[0]
        for candidate in [r + "/" + included for r in searched[tree]] + [
                os.path.normpath(os.path.join(os.path.dirname(f), included))]:
            if candidate in fileset:
                return candidate
        return None

    includes = {}
    for f in files:
        found = re.findall(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', raw[f], flags=re.M)
        includes[f] = {r for r in (resolve(f, i) for i in found) if r}

    def stem(f):
        return f.rsplit(".", 1)[0].split("+", 1)[0]

    headers = {stem(f): f for f in files if f.endswith(".h") and f not in roots}
    group_files = defaultdict(set)
    for f in files:
        if f in roots:
            continue
        if stem(f) in headers:
            group_files[stem(f)].add(f)
        else:
            # A .cpp that defines what headers of its folder declare goes with each of them.
            own = [stem(h) for h in includes[f] if os.path.dirname(h) == os.path.dirname(f) and stem(h) in headers]
            for g in own or [stem(f)]:
                group_files[g].add(f)

    types_of, names_of = {}, {}
    for g, header in headers.items():
        t, n = declared(code[header])
        types_of[g] = t
        names_of[g] = set(t) | set(n)
    groups_named = defaultdict(set)
    for g, names in names_of.items():
        for name in names:
            groups_named[name].add(g)

    def reach_closure(start):
        seen, stack = set(), list(start)
        while stack:
            for y in includes[stack.pop()]:
                if y not in seen:
                    seen.add(y)
                    stack.append(y)
        return seen

    def uses(fs):
        toks = set().union(*(tokens[f] for f in fs)) if fs else set()
        included = reach_closure(fs)
        found = set()
        for name in toks & groups_named.keys():
            for g in groups_named[name]:
                if headers[g] in included:
                    found.add(g)
        return found

    reached = set()
    stack = list(uses(roots))
    reached.update(stack)
    while stack:
        g = stack.pop()
        for h in uses(group_files[g]):
            if h not in reached:
                reached.add(h)
                stack.append(h)

    unused = {}
    for g, types in types_of.items():
        if g in reached:
            continue
        for t in types:
            unused.setdefault(t, headers[g])
    declared_anywhere = {t for ts in types_of.values() for t in ts}

    allowed, faults = read_allow(os.path.join(root, ALLOW))
    for t, header in sorted(unused.items()):
        if t not in allowed:
            faults.append("%s (%s) has no caller outside tests, benchmarks and Tools: put it on the "
                          "application's path, or list it in %s with why" % (t, header, ALLOW))
    for t, (number, _) in sorted(allowed.items(), key=lambda kv: kv[1][0]):
        if t in unused:
            continue
        if t in declared_anywhere:
            faults.append("%s:%d: %s is on the application's path now: remove its line" % (ALLOW, number, t))
        else:
            faults.append("%s:%d: %s is declared by no header any more: remove its line" % (ALLOW, number, t))

    for fault in faults:
        print("check-unused-types: " + fault, file=sys.stderr)
    if faults:
        print("check-unused-types: %d fault(s)" % len(faults), file=sys.stderr)
        return 1
    todo = sum(1 for _, reason in allowed.values() if reason.startswith("todo:"))
    print("check-unused-types: %d types, %d listed without a caller (%d still to do)"
          % (len(declared_anywhere), len(allowed), todo))
    return 0


if __name__ == "__main__":
    sys.exit(main())
