"""Cases of scripts/bench-sweep.py's reading of a program's report: a benchmark whose
work failed is a failure of its round (the sweep ends 1 and says why), never a ratio; one
that erred before measuring is listed once as skipped; the program's other benchmarks are
still judged. Run by ctest."""
import json
import os
import stat
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))

# A stand-in benchmark program: its report holds one benchmark that erred (its counters
# the zeros of a round that measured nothing), one that measured and one that erred before
# it measured anything.
REPORT = {
    "benchmarks": [
        {"name": "Broken/iterations:1", "run_name": "Broken/iterations:1", "run_type": "iteration",
         "iterations": 0, "error_occurred": True, "error_message": "the compression failed: encoder failed",
         "ratio": 0.0, "bound": 6.0},
        {"name": "Fine/iterations:1", "run_name": "Fine/iterations:1", "run_type": "iteration",
         "iterations": 1, "ratio": 1.5, "bound": 2.0},
        {"name": "Unplugged/iterations:9", "run_name": "Unplugged/iterations:9", "run_type": "iteration",
         "iterations": 0, "error_occurred": True, "error_message": "no private PulseAudio",
         "real_time": 0, "cpu_time": 0},
    ]
}


def program(folder):
    path = os.path.join(folder, "QeltMacBenchmarksStandIn")
    with open(path, "w") as f:
        f.write(f"#!{sys.executable}\nimport json, sys\n"
                "out = [a.split('=', 1)[1] for a in sys.argv if a.startswith('--benchmark_out=')][0]\n"
                f"json.dump({REPORT!r}, open(out, 'w'))\n")
    os.chmod(path, stat.S_IRWXU)


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as build:
        os.mkdir(os.path.join(build, "QeltMacBenchmarks"))
        program(os.path.join(build, "QeltMacBenchmarks"))
        done = subprocess.run([sys.executable, os.path.join(here, "bench-sweep.py"), "--build", build, "--rounds", "2"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        out = done.stdout.decode(errors="replace")
        checks = [
            ("the sweep ends 1", done.returncode == 1),
            ("each round of the erring benchmark is a failure with its reason",
             [line.startswith("failed: ") and "encoder failed" in line for line in out.splitlines()].count(True) == 2),
            ("the erring benchmark has no ratio line", "Broken" not in out.split("\n\n")[0]),
            ("the measured benchmark is judged", any("Fine" in line and "holds" in line for line in out.splitlines())),
            ("the benchmark that measured nothing is skipped once, not failed",
             [line.startswith("skipped: ") and "PulseAudio" in line for line in out.splitlines()].count(True) == 1
             and "failed: " not in "".join(line for line in out.splitlines() if "PulseAudio" in line)),
        ]
        for name, ok in checks:
            failures += not ok
            print(f"{'ok  ' if ok else 'FAIL'} {name}")
        if failures:
            print(out)
    sys.exit(1 if failures else 0)


main()
