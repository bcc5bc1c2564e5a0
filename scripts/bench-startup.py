"""Times the launch of the app and of the bare program; see scripts/bench-startup."""
import json
import os
import select
import signal
import statistics
import subprocess
import sys
import time
import urllib.request

RUNS = 10
IDLE_SECONDS = 5
# The signed-in app's memory is read this long after its painted list: the list's
# writes and the first refresh are over by then.
LIST_IDLE_SECONDS = 10
# The X server tears a program's window down after the program is gone, and the next
# program's first requests wait behind that: the app, launched right after the killed
# bare program, took 40 ms instead of 16 to make its application object. Every launch
# starts on a settled display.
SETTLE_SECONDS = 0.3
# The signed-in launch: an account with this many chats kept on this computer.
CHATS = 1000
SEED = {
    "users": [{"id": "b1", "login": "bench", "password": "bench-password", "name": "Бенч",
               "termsAcceptedVersion": "2024-05"}],
    "appVersion": {"version": "1.0.0", "minVersion": "1.0.0"},
}


def start_server():
    seed = os.path.join(os.environ["HOME"], "bench-seed.json")
    with open(seed, "w") as f:
        json.dump(SEED, f)
    server = subprocess.Popen(["node", os.environ["QELT_BENCH_SERVER"], "--port", "0", "--seed", seed],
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


def painted(line):
    return line.startswith(b"painted")


def list_painted(line):
    return line.startswith(b"list painted")


def launch(program, env, limit=60, until=painted):
    began = time.monotonic()
    log = open(os.path.join(os.environ["HOME"], "launch.log"), "wb")
    command = [program] if isinstance(program, str) else list(program)
    child = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=log)
    lines = Lines(child.stdout)
    deadline = began + limit
    seen = []
    while True:
        line = lines.next(max(0.0, deadline - time.monotonic()))
        if line is not None:
            seen.append(line.strip().decode(errors="replace"))
            if until(line):
                break
            continue
        stop(child)
        log.close()
        with open(log.name, "rb") as said:
            sys.stderr.write(said.read().decode(errors="replace")[-2000:])
        sys.exit(f"{program} did not get there (exit status {child.returncode}; said {seen})")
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


def threads(pid):
    """The names of a process's threads, by how many bear each."""
    names = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                name = comm.read().strip()
        except OSError:  # ended meanwhile
            continue
        names[name] = names.get(name, 0) + 1
    return names


def resident_parts(pid):
    """The resident KiB of a process by what holds it: the heap and other anonymous
    memory (which includes the threads' stacks), the program and its libraries, fonts,
    other files, and the rest."""
    parts = {"anonymous": 0, "libraries": 0, "fonts": 0, "other files": 0, "other": 0}
    files = {}
    name = None
    with open(f"/proc/{pid}/smaps") as maps:
        for line in maps:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                fields = line.split()
                name = fields[5] if len(fields) > 5 else ""
            elif first == "Rss:":
                kib = int(line.split()[1])
                if name.startswith("/"):
                    files[os.path.basename(name)] = files.get(os.path.basename(name), 0) + kib
                if name in ("", "[heap]") or name.startswith("[anon"):
                    parts["anonymous"] += kib
                elif ".so" in name or name == os.environ.get("QELT_BENCH_APP") or "/QeltBareWindow" in name:
                    parts["libraries"] += kib
                elif name.lower().endswith((".ttf", ".otf", ".ttc", ".pcf.gz", "-le64.cache-9", ".cache-8")):
                    parts["fonts"] += kib
                elif name.startswith("/"):
                    parts["other files"] += kib
                else:
                    parts["other"] += kib
    return parts, files


def control(port, path, body):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.load(answer)


def sign_in(port, env):
    """A signed-in account with CHATS chats kept on this computer: the chats on the
    server, a token pair stored as the app stores it, and one launch that loads the
    list and keeps it."""
    for i in range(CHATS):
        control(port, "/api/__chats/chat", {"id": f"bench-{i}", "type": "group", "title": f"Чат {i + 1}",
                                            "members": ["b1"]})
    pair = control(port, "/__test/issue", {"userId": "b1"})
    subprocess.run([os.environ["QELT_BENCH_SIGNIN"]], env=env, check=True,
                   input=f"{pair['accessToken']}\n{pair['refreshToken']}\n".encode())
    every = lambda line: line.startswith(b"chats ") and int(line.split()[1]) >= CHATS
    child, _ = launch(os.environ["QELT_BENCH_APP"], env, until=every)
    time.sleep(2)  # the list's writes go on their lane
    stop(child)


def measure(programs, env):
    """Medians of RUNS launches of each program in turn, after a warm-up of each."""
    times = {name: [] for name in programs}
    for program, until in programs.values():  # warm-up, not counted
        child, _ = launch(program, env, until=until)
        stop(child)
        time.sleep(SETTLE_SECONDS)
    for _ in range(RUNS):
        for name, (program, until) in programs.items():
            child, seconds = launch(program, env, until=until)
            times[name].append(seconds)
            stop(child)
            time.sleep(SETTLE_SECONDS)
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    server, port = start_server()
    app_program, bare_program = os.environ["QELT_BENCH_APP"], os.environ["QELT_BENCH_BARE"]
    try:
        env = dict(os.environ, QELT_STARTUP_PROBE="1", QELT_API_BASE_URL=f"http://127.0.0.1:{port}")
        signed_out = measure({"app": (app_program, painted), "bare": (bare_program, painted)}, env)
        memory = {}
        for name, program in {"app": app_program, "bare": bare_program}.items():
            child, _ = launch(program, env)
            time.sleep(IDLE_SECONDS)
            memory[name] = resident_kib(child.pid)
            stop(child)
        signed_out_parts = {}
        for name, program in {"app": app_program}.items():
            child, _ = launch(program, env)
            time.sleep(IDLE_SECONDS)
            signed_out_parts[name], _ = resident_parts(child.pid)
            stop(child)
        sign_in(port, env)
        signed_in = measure({"app": (app_program, list_painted), "bare": (bare_program, painted)}, env)
        child, _ = launch(app_program, env, until=list_painted)
        at_list = threads(child.pid)
        time.sleep(LIST_IDLE_SECONDS)
        memory["signed in"] = resident_kib(child.pid)
        signed_in_parts, signed_in_files = resident_parts(child.pid)
        stop(child)
        child, _ = launch(bare_program, env)
        time.sleep(LIST_IDLE_SECONDS)
        memory["bare later"] = resident_kib(child.pid)
        bare_parts, bare_files = resident_parts(child.pid)
        stop(child)
        # The share program over the chats the signed-in app left it, handed a text as
        # a desktop's "send to" hands it.
        share = [os.environ["QELT_BENCH_SHARE"], "--text", "Привет"]
        shared = measure({"share": (share, painted), "share list": (share, list_painted),
                          "bare": (bare_program, painted)}, env)
    finally:
        server.stdin.close()
        stop(server)
    app, bare = signed_out["app"], signed_out["bare"]
    print(f"platform {os.environ.get('QT_QPA_PLATFORM')}, median of {RUNS} launches to a painted window:")
    print(f"  app  {app * 1000:7.1f} ms   idle memory after {IDLE_SECONDS} s {memory['app'] / 1024:6.1f} MiB")
    print(f"  bare {bare * 1000:7.1f} ms   idle memory after {IDLE_SECONDS} s {memory['bare'] / 1024:6.1f} MiB")
    print(f"  ratio {app / bare:.2f}x (target at most 2.5x)")
    app, bare = signed_in["app"], signed_in["bare"]
    print(f"signed in with {CHATS} chats kept, median of {RUNS} launches to the painted chat list:")
    print(f"  app  {app * 1000:7.1f} ms")
    print(f"  bare {bare * 1000:7.1f} ms")
    print(f"  ratio {app / bare:.2f}x (target at most 2x)")
    print(f"  idle memory {LIST_IDLE_SECONDS} s after the list {memory['signed in'] / 1024:6.1f} MiB, "
          f"the bare window's {memory['bare later'] / 1024:6.1f} MiB: "
          f"{memory['signed in'] / memory['bare later']:.2f}x (target at most 2x)")
    named = ", ".join(f"{name} {count}" if count > 1 else name for name, count in sorted(at_list.items()))
    print(f"  threads when the list is painted: {sum(at_list.values())} ({named})")
    print("  resident MiB by what holds it (signed out, signed in, bare):")
    for part in signed_in_parts:
        print(f"    {part:12} {signed_out_parts['app'][part] / 1024:6.1f} {signed_in_parts[part] / 1024:6.1f}"
              f" {bare_parts[part] / 1024:6.1f}")
    print("  the files the signed-in app holds most of beyond the bare window's (MiB):")
    extra = sorted(((kib - bare_files.get(name, 0), name) for name, kib in signed_in_files.items()), reverse=True)
    for kib, name in extra[:12]:
        print(f"    {kib / 1024:6.1f} {name}")
    share, listed, bare = shared["share"], shared["share list"], shared["bare"]
    print(f"the share program over the {CHATS} chats, median of {RUNS} launches to its painted window:")
    print(f"  share {share * 1000:6.1f} ms   to its painted chat list {listed * 1000:6.1f} ms")
    print(f"  bare  {bare * 1000:6.1f} ms")
    print(f"  ratio {share / bare:.2f}x, to the list {listed / bare:.2f}x (target at most 2x)")


if __name__ == "__main__":
    main()
