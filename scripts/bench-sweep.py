#!/usr/bin/env python3
"""Runs every benchmark program of a build several rounds and prints each ratio
against its bound: median, range, and whether every round held.

A benchmark states its bound in its counters: `bound` for `ratio` (or for its only
ratio), `<name>_bound` for `<name>_ratio` or `<name>`. A ratio without a bound is
printed as measured. A ratio a program works out after its benchmarks (from the times
of two of them) is a line of its output: one figure such as `1.23x`, then `(bound 2x)`
or `(at most 2x)` if it has one; such a line counts under the benchmark "printed".
Each program runs offscreen; rounds alternate over the programs, so a drift of the
machine's load reaches every program alike. A benchmark that errs is not judged: erring
in an iteration, it failed its round (the sweep then ends 1); erring before its first, it
was skipped for want of what it needs (a private PulseAudio, say).

Usage: bench-sweep.py [--build DIR] [--rounds N] [--filter REGEX] [--json FILE]
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile


def programs(build, pattern):
    found = []
    for tree in ("QeltCoreBenchmarks", "QeltMacBenchmarks"):
        folder = os.path.join(build, tree)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.startswith(tree) and os.path.isfile(path) and os.access(path, os.X_OK):
                if pattern is None or re.search(pattern, name):
                    found.append(path)
    return found


def run(program, timeout):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        report = out.name
    try:
        done = subprocess.run([program, "--benchmark_out=" + report, "--benchmark_out_format=json"],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        if done.returncode != 0:
            return None, done.stderr.decode(errors="replace").strip().splitlines()[-1:] or ["exit %d" % done.returncode], []
        with open(report) as f:
            data = json.load(f)
    except subprocess.TimeoutExpired:
        return None, ["timed out after %d s" % timeout], []
    except (OSError, ValueError) as error:
        return None, [str(error)], []
    finally:
        try:
            os.unlink(report)
        except OSError:
            pass
    results = {}
    errors = []
    skipped = []
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
            "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index", "aggregate_name",
            "aggregate_unit", "error_occurred", "error_message", "label"}
    for bench in data.get("benchmarks", []):
        # Of a benchmark run with repetitions, its median stands for it.
        if bench.get("run_type") == "aggregate" and bench.get("aggregate_name") != "median":
            continue
        if bench.get("run_type") != "aggregate" and bench.get("repetitions", 1) > 1:
            continue
        counters = {k: v for k, v in bench.items() if k not in skip and isinstance(v, (int, float))}
        name = bench.get("run_name", bench["name"])
        # A benchmark that erred reports no counters: taken as a round, it measured nothing (and
        # as the first round it hid the benchmark's other rounds). One that ran an iteration
        # failed its round; one that stopped before its first (the machine lacks what it
        # needs) is skipped.
        if bench.get("error_occurred"):
            message = "%s: %s" % (name, bench.get("error_message", "error"))
            (errors if bench.get("iterations", 0) > 0 else skipped).append(message)
            continue
        results[name] = counters
    # A printed line that repeats a counter's ratio and bound is not counted twice.
    counted = {(round(c[name], 2), bound) for c in results.values() for name, bound in pairs(c)}
    printed = printed_ratios(done.stdout.decode(errors="replace"))
    for key in [k for k in printed if k.endswith("_ratio")]:
        bound = key[:-len("_ratio")] + "_bound"
        if (round(printed[key], 2), printed.get(bound)) in counted:
            printed.pop(key)
            printed.pop(bound, None)
    if printed:
        results["printed"] = printed
    return results, errors, skipped


PRINTED_RATIO = re.compile(r"(?<![\w.])(\d+\.\d+)x\b")
PRINTED_BOUND = re.compile(r"\((?:bound|at most) (\d+(?:\.\d+)?)x?\b")


def printed_ratios(text):
    """Counters for the ratio lines of a program's output: `<line>_ratio`, `<line>_bound`."""
    counters = {}
    for line in re.sub(r"\x1b\[[0-9;]*m", "", text).splitlines():
        figures = PRINTED_RATIO.findall(line)
        if len(figures) != 1 or line.lstrip().startswith(("-", "BM_")) or " ns " in line:
            continue
        label = PRINTED_BOUND.sub("", PRINTED_RATIO.sub("", line.split(":")[0] if ":" in line else line))
        label = re.sub(r"[^0-9A-Za-z]+", "_", label).strip("_").lower()[:60] or "line"
        counters[label + "_ratio"] = float(figures[0])
        bound = PRINTED_BOUND.search(line)
        if bound:
            counters[label + "_bound"] = float(bound.group(1))
    return counters


def pairs(counters):
    """(ratio name, bound or None) for every ratio counter of one benchmark."""
    ratios = [k for k in counters if "ratio" in k.lower() and not k.endswith("_bound")]
    out = []
    for name in ratios:
        bound = None
        stem = name[:-len("_ratio")] if name.endswith("_ratio") else name
        for key in (stem + "_bound", name + "_bound"):
            if key in counters:
                bound = counters[key]
        if bound is None and "bound" in counters and (name == "ratio" or len(ratios) == 1):
            bound = counters["bound"]
        out.append((name, bound))
    # Bounds named for a counter that is not called a ratio (a memory budget, say).
    for key in counters:
        if key.endswith("_bound"):
            stem = key[:-len("_bound")]
            if stem in counters and stem not in ratios:
                out.append((stem, counters[key]))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.environ.get("QELT_BUILD", os.path.join(here, "..", "build")))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--filter", default=None, help="only programs whose name matches")
    parser.add_argument("--timeout", type=int, default=900, help="seconds per program and round")
    parser.add_argument("--json", default=None, help="also write every round's counters here")
    args = parser.parse_args()

    found = programs(os.path.abspath(args.build), args.filter)
    if not found:
        print("bench-sweep: no benchmark programs under %s (build them first)" % args.build, file=sys.stderr)
        return 2
    rounds = {}  # (program, benchmark) -> list of counter dicts
    failures = []
    skipped = set()
    for r in range(args.rounds):
        for program in found:
            name = os.path.basename(program)
            print("round %d/%d: %s" % (r + 1, args.rounds, name), file=sys.stderr, flush=True)
            results, errors, skips = run(program, args.timeout)
            if results is None:
                failures.append("%s (round %d): %s" % (name, r + 1, " ".join(errors)))
                continue
            for error in errors:
                failures.append("%s (round %d): %s" % (name, r + 1, error))
            for skip in skips:
                skipped.add("%s: %s" % (name, skip))
            for bench, counters in results.items():
                rounds.setdefault((name, bench), []).append(counters)

    held = missed = unbounded = 0
    lines = []
    for (program, bench), runs in sorted(rounds.items()):
        for ratio, _ in pairs(runs[0]):
            values = [c[ratio] for c in runs if ratio in c]
            bounds = [b for c in runs for (n, b) in pairs(c) if n == ratio and b is not None]
            bound = bounds[0] if bounds else None
            med = statistics.median(values)
            span = "%.2f-%.2f" % (min(values), max(values))
            if bound is None:
                verdict = "no bound"
                unbounded += 1
            elif max(values) <= bound:
                verdict = "holds"
                held += 1
            else:
                verdict = "MISSED" if med > bound else "missed in a round"
                missed += 1
            lines.append((program.replace("QeltCoreBenchmarks", "core/").replace("QeltMacBenchmarks", "app/"),
                          bench, ratio, med, span, bound, verdict))
    width = max((len(l[0]) + len(l[1]) + len(l[2]) for l in lines), default=20) + 4
    for program, bench, ratio, med, span, bound, verdict in lines:
        label = "%s %s %s" % (program, bench, ratio)
        print("%-*s %8.2f  %-13s %-7s %s" % (width, label, med, span,
                                              "" if bound is None else "<= %g" % bound, verdict))
    print("\n%d bounds hold, %d missed, %d ratios without a bound; %d programs, %d rounds"
          % (held, missed, unbounded, len(found), args.rounds))
    for skip in sorted(skipped):
        print("skipped: " + skip)
    for failure in failures:
        print("failed: " + failure)
    if args.json:
        with open(args.json, "w") as f:
            json.dump([{"program": p, "benchmark": b, "rounds": runs} for (p, b), runs in sorted(rounds.items())],
                      f, indent=1)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
