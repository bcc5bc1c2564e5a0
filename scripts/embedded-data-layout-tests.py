"""The linked program keeps its embedded files' bytes together at the front of its read-only
data, apart from the names and tree that resource lookups read: a start then leaves the bytes
it never opens on the disk. Usage: embedded-data-layout-tests.py <program>"""
import re
import subprocess
import sys

DATA = "_ZL16qt_resource_data"


def rodata(program):
    out = subprocess.run(["readelf", "-SW", program], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+\.rodata\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            return int(m.group(1), 16), int(m.group(2), 16)
    sys.exit(f"{program} has no .rodata")


def sized_symbols(program, begin, end):
    out = subprocess.run(["nm", "-S", "--defined-only", program], check=True, capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 4 and int(fields[1], 16) > 0 and begin <= int(fields[0], 16) < end:
            symbols.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    return sorted(symbols)


def main():
    program = sys.argv[1]
    begin, size = rodata(program)
    symbols = sized_symbols(program, begin, begin + size)
    data = [s for s in symbols if s[2] == DATA]
    checks = [("the program embeds files", bool(data))]
    if data:
        front = symbols[:len(data)]
        checks.append(("their bytes come first, together", all(s[2] == DATA for s in front)))
        # Nothing else in the first page: the page a start reads there would bring the bytes beside it.
        checks.append(("from the first page on", data[0][0] - begin < 4096))
    failures = 0
    for name, ok in checks:
        failures += not ok
        print(f"{'ok  ' if ok else 'FAIL'} {name}")
    if failures:
        print("read-only data from its start:", [(hex(a), n) for a, _, n in symbols[:len(data) + 3]])
    sys.exit(1 if failures else 0)


main()
