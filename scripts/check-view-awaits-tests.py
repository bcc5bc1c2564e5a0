"""Cases of scripts/check-view-awaits.py over small fixture trees: a view's member that
awaits, a helper in a view's own file, a widget through the application's own base, and
the places where awaiting is fine (a port, the wiring, a comment). Run by ctest."""
import os
import pathlib
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
script = os.path.join(here, "check-view-awaits.py")

ROW_H = "#pragma once\nclass Row : public QWidget {\n    Q_OBJECT\n};\n"
SHEET_H = "#pragma once\nclass Sheet final : public Row {\n};\n"
PORT_H = "#pragma once\nclass RowPort : public QObject {\n};\n"

CASES = [
    # (name, files, expected exit code, text the output must hold)
    ("a view's member awaits", {
        "QeltMac/Views/Row.h": ROW_H,
        "QeltMac/Views/Row.cpp": "QCoro::Task<void> Row::load()\n{\n    co_await port->load();\n}\n",
    }, 1, "QeltMac/Views/Row.cpp:3: Row::load awaits"),
    ("a helper in a view's own file awaits", {
        "QeltMac/Views/Row.h": ROW_H,
        "QeltMac/Views/Row.cpp": "namespace {\nQCoro::Task<void> help(Port* p)\n{\n    co_await p->go();\n}\n}\n",
    }, 1, "Row.cpp:4"),
    ("a widget through the application's own base", {
        "QeltMac/Views/Row.h": ROW_H,
        "QeltMac/Views/Sheet.h": SHEET_H,
        "QeltMac/Views/Sheet.cpp": "void Sheet::open()\n{\n    run([]() -> QCoro::Task<void> { co_await x(); });\n}\n",
    }, 1, "Sheet::open awaits"),
    ("a port awaits", {
        "QeltMac/Views/RowPort.h": PORT_H,
        "QeltMac/Views/RowPort.cpp": "QCoro::Task<void> RowPort::load()\n{\n    co_await api->load();\n}\n",
    }, 0, "views await nothing"),
    ("the wiring awaits for a view", {
        "QeltMac/Views/Row.h": ROW_H,
        "QeltMac/wiring/Row.cpp": "QCoro::Task<void> Row::load()\n{\n    co_await port->load();\n}\n",
    }, 0, "views await nothing"),
    ("a view names co_await only in a comment", {
        "QeltMac/Views/Row.h": ROW_H,
        "QeltMac/Views/Row.cpp": "void Row::load()\n{\n    // no co_await here: the port answers\n    port->load();\n}\n",
    }, 0, "views await nothing"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


failed = 0
for name, files, code, text in CASES:
    got, output = run(files)
    if got != code or text not in output:
        failed += 1
        print(f"FAIL {name}: exit {got} (want {code}), output:\n{output}")
    else:
        print(f"ok   {name}")
sys.exit(1 if failed else 0)
