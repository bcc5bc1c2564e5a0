"""Cases of scripts/bench-sweep.py's reading of a program's report: a benchmark whose
round erred is a failure of that round (the sweep ends 1 and says why), and its other
rounds are still judged; one that erred before its first iteration is listed once as
skipped. Run by ctest."""
import os
import stat
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))

# As Google Benchmark writes them: an erring benchmark has no counters, and its iterations
# say whether it ran one.
BROKEN = {"name": "Video/iterations:1", "run_name": "Video/iterations:1", "run_type": "iteration",
          "iterations": 1, "error_occurred": True, "error_message": "the compression failed: encoder failed",
          "real_time": 0.0, "cpu_time": 0.0}
MEASURED = {"name": "Video/iterations:1", "run_name": "Video/iterations:1", "run_type": "iteration",
            "iterations": 1, "ratio": 1.5, "bound": 2.0}
UNPLUGGED = {"name": "Voice/iterations:9", "run_name": "Voice/iterations:9", "run_type": "iteration",
             "iterations": 0, "error_occurred": True, "error_message": "no private PulseAudio",
             "real_time": 0.0, "cpu_time": 0.0}


def program(folder):
    """A stand-in benchmark program whose first run's video benchmark errs and whose later
    runs measure it; the voice benchmark never runs."""
    path = os.path.join(folder, "QeltMacBenchmarksStandIn")
    runs = os.path.join(folder, "runs")
    with open(path, "w") as f:
        f.write(f"#!{sys.executable}\nimport json, os, sys\n"
                f"first = not os.path.exists({runs!r})\n"
                f"open({runs!r}, 'a').write('run\\n')\n"
                "out = [a.split('=', 1)[1] for a in sys.argv if a.startswith('--benchmark_out=')][0]\n"
                f"video = {BROKEN!r} if first else {MEASURED!r}\n"
                f"json.dump({{'benchmarks': [video, {UNPLUGGED!r}]}}, open(out, 'w'))\n")
    os.chmod(path, stat.S_IRWXU)


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as build:
        folder = os.path.join(build, "QeltMacBenchmarks")
        os.mkdir(folder)
        program(folder)
        done = subprocess.run([sys.executable, os.path.join(here, "bench-sweep.py"), "--build", build, "--rounds", "3"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        lines = done.stdout.decode(errors="replace").splitlines()
        failed = [line for line in lines if line.startswith("failed: ")]
        skipped = [line for line in lines if line.startswith("skipped: ")]
        checks = [
            ("the sweep ends 1", done.returncode == 1),
            ("the erring round is the one failure, with its reason",
             len(failed) == 1 and "(round 1)" in failed[0] and "encoder failed" in failed[0]),
            ("the benchmark's measured rounds are still judged",
             any(line.startswith("app/StandIn Video") and "1.50-1.50" in line and "holds" in line for line in lines)),
            ("the benchmark that never ran is skipped once, not failed",
             len(skipped) == 1 and "PulseAudio" in skipped[0] and not any("PulseAudio" in line for line in failed)),
        ]
        for name, ok in checks:
            failures += not ok
            print(f"{'ok  ' if ok else 'FAIL'} {name}")
        if failures:
            print("\n".join(lines))
    sys.exit(1 if failures else 0)


main()
