"""Cases of scripts/start-order.py: the functions read from a callgrind profile (names
given once and then by number, the program's own among other objects', a recursion's
depth, unnamed code), and the symbols written for them. Run by ctest."""
import importlib.util
import os
import subprocess
import sys
import tempfile
import types

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("start_order", os.path.join(here, "start-order.py"))
order = importlib.util.module_from_spec(spec)
spec.loader.exec_module(order)

PROFILE = """\
version: 1
creator: callgrind-3.19.0
positions: line
events: Ir
ob=(1) /usr/lib/libQt6Core.so.6
fn=(1) _ZN7QObjectC1EPS_
5 10
ob=(2) /build/QeltMac/QeltMac
fn=(2) main
3 4
cob=(1)
cfn=(1)
calls=1 0
3 10
cfn=(3) _ZN4qelt7AppRootC1Ev
calls=1 0
4 50
fn=(3)
7 20
fn=(4) _ZN4qelt4Tree4walkEv'2
9 3
fn=(5) 0x00000000005cb160
1 1
ob=(1)
fn=(6) _ZN7QString6appendEc
2 2
ob=(2)
fn=(7) _ZN4qelt4Tree4walkEv
9 3
fn=(8) _ZN4qelt5Store4loadEv.Frame.actor
2 2
fn=(9) _ZN4qelt5Store4saveEv
2 2
"""

READ = ["main", "_ZN4qelt7AppRootC1Ev", "_ZN4qelt4Tree4walkEv", "_ZN4qelt5Store4loadEv.Frame.actor",
        "_ZN4qelt5Store4saveEv"]

SYMBOLS = ["main", "_ZN4qelt7AppRootC1Ev", "_ZN4qelt4Tree4walkEv", "_ZN4qelt5Store4loadEv",
           "_ZN4qelt5Store4loadEv.Frame.actor", "_ZN4qelt5Store4loadEv.Frame.actor.cold",
           "_ZN4qelt5Store4loadEv.Frame.destroy", "_ZN4qelt5Store4saveEv", "_ZN4qelt5Store4saveEv.cold", "_ZN4qelt4Idle4waitEv"]

# The symbols written for what the profile read: each run function once, the cold part of a
# coroutine that ran along with it, not a plain function's cold part, and a name the program
# no longer has dropped.
LINKED = [
    ("the read functions", READ, ["main", "_ZN4qelt7AppRootC1Ev", "_ZN4qelt4Tree4walkEv",
                                  "_ZN4qelt5Store4loadEv.Frame.actor", "_ZN4qelt5Store4loadEv.Frame.actor.cold",
                                  "_ZN4qelt5Store4saveEv"]),
    ("a name the program lost", ["_ZN4qelt4Gone4awayEv", "main"], ["main"]),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "callgrind.out")
        with open(path, "w") as f:
            f.write(PROFILE)
        read = order.functions(path, "/elsewhere/QeltMac")
        ok = read == READ
        failures += not ok
        print(f"{'ok  ' if ok else 'FAIL'} the program's run functions, in order: {read}")
    listed = types.SimpleNamespace(stdout="\n".join(SYMBOLS) + "\n")
    order.subprocess = types.SimpleNamespace(run=lambda *a, **k: listed)
    for name, names, expected in LINKED:
        linked = order.linked_names("QeltMac", names)
        ok = linked == expected
        failures += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {linked}")
    order.subprocess = subprocess
    sys.exit(1 if failures else 0)


main()
