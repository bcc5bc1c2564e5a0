"""Cases of scripts/bench-startup.py's launch: children that write their lines in
one burst, in pieces, or end without painting. Run by ctest."""
import importlib.util
import os
import stat
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("bench_startup", os.path.join(here, "bench-startup.py"))
bench = importlib.util.module_from_spec(spec)
spec.loader.exec_module(bench)

CASES = [
    # name, the child's body, whether launch() must see it paint
    ("lines in one write", "w('page 1\\nchats 0\\npainted\\n'); time.sleep(60)", True),
    ("a line in pieces", "w('pai'); time.sleep(0.2); w('nted\\n'); time.sleep(60)", True),
    ("ends without painting", "w('page 0\\n')", False),
]


def child(folder, name, body):
    path = os.path.join(folder, name.replace(" ", "-"))
    with open(path, "w") as f:
        f.write(f"#!{sys.executable}\nimport sys, time\n"
                "def w(text):\n    sys.stdout.write(text)\n    sys.stdout.flush()\n"
                f"{body}\n")
    os.chmod(path, stat.S_IRWXU)
    return path


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        os.environ["HOME"] = folder
        for name, body, paints in CASES:
            program = child(folder, name, body)
            try:
                started, _ = bench.launch(program, dict(os.environ), limit=30)
                bench.stop(started)
                painted = True
            except SystemExit:
                painted = False
            ok = painted == paints
            failures += not ok
            print(f"{'ok  ' if ok else 'FAIL'} {name}: painted {painted}, expected {paints}")
    sys.exit(1 if failures else 0)


main()
