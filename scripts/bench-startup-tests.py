"""Cases of scripts/bench-startup.py's launch: children that write their lines in
one burst, in pieces, or end without painting; and scripts/bench-startup's sandbox,
which is gone when the run ends, whether the run succeeds or fails. Run by ctest."""
import importlib.util
import os
import stat
import subprocess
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


def sandbox_left(folder, run_status):
    """Runs scripts/bench-startup with its build, server set-up and session replaced by
    stand-ins (the session one notes the sandbox's HOME and ends with `run_status`);
    answers whether the sandbox is still there afterwards."""
    shims = os.path.join(folder, f"shims-{run_status}")
    os.mkdir(shims)
    noted = os.path.join(folder, f"home-{run_status}")
    for name, body in [("cmake", "exit 0"), ("npm", "exit 0"),
                       ("xvfb-run", f'printf %s "$HOME" > "{noted}"; exit {run_status}'),
                       ("dbus-run-session", f'printf %s "$HOME" > "{noted}"; exit {run_status}')]:
        path = os.path.join(shims, name)
        with open(path, "w") as f:
            f.write(f"#!/bin/sh\n{body}\n")
        os.chmod(path, stat.S_IRWXU)
    env = dict(os.environ, PATH=shims + os.pathsep + os.environ["PATH"], QELT_BUILD=os.path.join(folder, "build"))
    script = os.path.join(here, "bench-startup")
    done = subprocess.run(["bash", script], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    if done.returncode != run_status:
        print(f"FAIL the run's status {run_status} came back as {done.returncode}")
        return True
    with open(noted) as f:
        home = f.read()
    return os.path.exists(os.path.dirname(home))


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
        for run_status in (0, 3):
            left = sandbox_left(folder, run_status)
            failures += left
            print(f"{'FAIL' if left else 'ok  '} sandbox removed after a run ending with {run_status}: {not left}")
    sys.exit(1 if failures else 0)


main()
