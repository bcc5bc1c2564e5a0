"""Profiles the app's start and writes the functions it ran, for the linker to lay
together; see scripts/start-order."""
import importlib.util
import os
import re
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("bench_startup", os.path.join(here, "bench-startup.py"))
bench = importlib.util.module_from_spec(spec)
spec.loader.exec_module(bench)

HEADER = """\
# The functions the program runs at a start, to the painted chat list and the ten seconds after
# it, then those a start a minute after the last adds (the inbox warm-up's fetch and writes), then
# those a start to the sign-in adds: the linker lays them together at the front of the text.
# Written by scripts/start-order from a profiled start; a function it does not name keeps
# the linker's place, so a list older than the code costs only memory, never a fault. The static
# initialisers come first, between two marks. Last, the embedded files' bytes: laid at the front
# of the read-only data, those a start never opens stay on the disk.
"""


# Each resource file's bytes (their own sections, QeltMac/CMakeLists.txt); the names and tree that
# every resource lookup reads stay amid the data the start reads.
EMBEDDED_DATA = ["_ZL16qt_resource_data"]
INITIALIZER = re.compile(r"_GLOBAL__sub_I_.*|_Z41__static_initialization_and_destruction_0ii(\.constprop\.\d+)?$")


def functions(profile, program):
    """The mangled names of the functions of `program` that a callgrind profile saw run,
    in the profile's order."""
    objects, names, seen = {}, {}, {}
    current = None

    def named(table, value):
        # Compressed names: "(n) name" the first time, "(n)" after.
        m = re.match(r"\((\d+)\)(?: (.*))?$", value)
        if not m:
            return value
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1))

    with open(profile, errors="replace") as f:
        for line in f:
            if line.startswith("ob="):
                current = named(objects, line[3:].strip())
            elif line.startswith("cob="):
                named(objects, line[4:].strip())
            elif line.startswith("cfn="):
                named(names, line[4:].strip())
            elif line.startswith("fn="):
                name = named(names, line[3:].strip())
                if current and os.path.basename(current) == os.path.basename(program) and name:
                    # A recursion's depth ("'2") is no part of the name; unnamed code is skipped.
                    name = re.sub(r"'\d+$", "", name)
                    if re.fullmatch(r"[A-Za-z_.$][\w.$]*", name):
                        seen.setdefault(name, None)
    return list(seen)


def linked_names(program, names):
    """The program's symbols among `names`, with the cold part of each coroutine that ran:
    a coroutine ends in its cold part when its work is refused or cancelled, which a start's
    requests meet in one launch and not in the next, so that the profile does not always
    see it."""
    symbols = set(subprocess.run(["nm", "--defined-only", "--format=just-symbols", program], check=True,
                                 capture_output=True, text=True).stdout.split())
    linked = {}
    for name in names:
        if name in symbols:
            linked.setdefault(name, None)
        if name.endswith(".Frame.actor") and name + ".cold" in symbols:
            linked.setdefault(name + ".cold", None)
    return list(linked)


# A start warms the newest chats' messages again when its stored copy is older than this (the
# inbox prefetch's freshness, a minute). A start right after another finds them fresh and never
# runs the fetch and its writes, which every start a minute or more later runs in its first
# seconds: without them in the order their code lay scattered over the text (about 2 MiB more
# resident 10 s after the list). Both starts are profiled: what every start runs comes first, then
# what the later start adds, so that a start that fetches nothing finds its code as dense as before.
WARMED_FOR_SECONDS = 65


def profiled(program, env, until, profile):
    command = ["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}", program]
    child, _ = bench.launch(command, env, limit=300, until=until)
    time.sleep(bench.LIST_IDLE_SECONDS)
    bench.stop(child)
    return functions(profile, program)


def main():
    out = sys.argv[1]
    program = os.environ["QELT_BENCH_APP"]
    server, port = bench.start_server()
    try:
        env = dict(os.environ, QELT_STARTUP_PROBE="1", QELT_API_BASE_URL=f"http://127.0.0.1:{port}")
        profile = os.path.join(os.environ["HOME"], "callgrind.out")
        signed_out = profiled(program, env, bench.painted, profile)
        bench.sign_in(port, env)
        right_after = profiled(program, env, bench.list_painted, profile)
        time.sleep(WARMED_FOR_SECONDS)
        signed_in = profiled(program, env, bench.list_painted, profile)
    finally:
        server.stdin.close()
        bench.stop(server)
    names = linked_names(program, list(dict.fromkeys(right_after + signed_in + signed_out)))
    if len(signed_in) < 1000:
        sys.exit(f"the profile saw only {len(signed_in)} of the program's functions run")
    # The static initialisers run before main and never again: laid together between two marks,
    # their pages are handed back after the start (StartOnlyPages).
    # Every one runs, also those the profile left unnamed.
    symbols = subprocess.run(["nm", "--defined-only", "--format=just-symbols", program], check=True,
                             capture_output=True, text=True).stdout.split()
    initializers = list(dict.fromkeys([n for n in names if INITIALIZER.match(n)]
                                      + sorted(n for n in symbols if INITIALIZER.match(n))))
    rest = [n for n in names if not INITIALIZER.match(n)]
    with open(out, "w") as f:
        f.write(HEADER)
        f.writelines(name + "\n" for name in ["qelt_initializers_begin"] + initializers + ["qelt_initializers_end"] + rest
                     + EMBEDDED_DATA)
    print(f"{len(names)} functions ({len(signed_in)} in the signed-in start) written to {out}")


if __name__ == "__main__":
    main()
