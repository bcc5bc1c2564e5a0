"""Times the launch of the app and of the bare program; see scripts/bench-startup."""
import os
import select
import signal
import statistics
import subprocess
import sys
import time

RUNS = 10
IDLE_SECONDS = 5


def start_server():
    server = subprocess.Popen(["node", os.environ["QELT_BENCH_SERVER"], "--port", "0"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    port = server.stdout.readline().decode().strip()
    if not port:
        server.kill()
        sys.exit("the local server gave no port")
    return server, port


def launch(program, env):
    began = time.monotonic()
    log = open(os.path.join(os.environ["HOME"], "launch.log"), "wb")
    child = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=log)
    deadline = began + 60
    line = b""
    seen = []
    while not line.startswith(b"painted"):
        left = deadline - time.monotonic()
        if left <= 0 or child.poll() is not None:
            stop(child)
            log.close()
            with open(log.name, "rb") as seen:
                sys.stderr.write(seen.read().decode(errors="replace")[-2000:])
            sys.exit(f"{program} painted nothing (exit status {child.returncode}; said {seen})")
        ready, _, _ = select.select([child.stdout], [], [], left)
        if ready:
            line = child.stdout.readline()
            seen.append(line.strip().decode(errors="replace"))
    return child, time.monotonic() - began


def stop(child):
    if child.poll() is None:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    server, port = start_server()
    try:
        env = dict(os.environ, QELT_STARTUP_PROBE="1", QELT_API_BASE_URL=f"http://127.0.0.1:{port}")
        programs = {"app": os.environ["QELT_BENCH_APP"], "bare": os.environ["QELT_BENCH_BARE"]}
        times = {name: [] for name in programs}
        for name, program in programs.items():  # warm-up, not counted
            child, _ = launch(program, env)
            stop(child)
        for _ in range(RUNS):
            for name, program in programs.items():
                child, seconds = launch(program, env)
                times[name].append(seconds)
                stop(child)
        memory = {}
        for name, program in programs.items():
            child, _ = launch(program, env)
            time.sleep(IDLE_SECONDS)
            memory[name] = resident_kib(child.pid)
            stop(child)
    finally:
        server.stdin.close()
        stop(server)
    app, bare = statistics.median(times["app"]), statistics.median(times["bare"])
    print(f"platform {os.environ.get('QT_QPA_PLATFORM')}, median of {RUNS} launches to a painted window:")
    print(f"  app  {app * 1000:7.1f} ms   idle memory after {IDLE_SECONDS} s {memory['app'] / 1024:6.1f} MiB")
    print(f"  bare {bare * 1000:7.1f} ms   idle memory after {IDLE_SECONDS} s {memory['bare'] / 1024:6.1f} MiB")
    print(f"  ratio {app / bare:.2f}x (target at most 2.5x)")


main()
