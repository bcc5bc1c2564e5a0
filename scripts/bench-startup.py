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


class Lines:
    """The lines a child writes, read straight from its pipe. A buffered reader would
    take several lines in one read and leave select() waiting for more that never come."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.pending = b""
        self.closed = False

    def next(self, timeout):
        """The next whole line, else None when the time is up or the pipe is closed."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if self.closed or left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.fd, 4096)
            if not chunk:
                self.closed = True
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line


def launch(program, env, limit=60):
    began = time.monotonic()
    log = open(os.path.join(os.environ["HOME"], "launch.log"), "wb")
    child = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=log)
    lines = Lines(child.stdout)
    deadline = began + limit
    seen = []
    while True:
        line = lines.next(max(0.0, deadline - time.monotonic()))
        if line is not None:
            seen.append(line.strip().decode(errors="replace"))
            if line.startswith(b"painted"):
                break
            continue
        stop(child)
        log.close()
        with open(log.name, "rb") as said:
            sys.stderr.write(said.read().decode(errors="replace")[-2000:])
        sys.exit(f"{program} painted nothing (exit status {child.returncode}; said {seen})")
    log.close()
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


if __name__ == "__main__":
    main()
