#!/usr/bin/env python3
"""A view awaits nothing: its operations go to a port that returns at once, and what came
of them arrives as state, a signal or a callback on the view's context.

Fails when a member function of a widget class of the application (a class that derives,
through the application's own classes, from a Qt widget) has `co_await` in its body, a
coroutine lambda written inside it included, or anywhere in a widget's own file (named
after it), its helpers included. The wiring and the screenshot tools are no
views. Usage: check-view-awaits.py <root>
"""
import pathlib
import re
import sys

# Qt's widget classes a view derives from (QObject alone is no widget).
QT_WIDGET = re.compile(
    r"^Q(Widget|Dialog|Frame|MainWindow|Menu|Splitter|StackedWidget|ScrollArea|ScrollBar|TabBar|TabWidget|"
    r"ToolBar|StatusBar|ProgressBar|Label|LineEdit|TextEdit|PlainTextEdit|TextBrowser|ComboBox|SpinBox|"
    r"DoubleSpinBox|Slider|Dial|GroupBox|CheckBox|RadioButton|PushButton|ToolButton|RubberBand|SizeGrip|"
    r"MessageBox|FileDialog|InputDialog|ColorDialog|FontDialog|ProgressDialog|Wizard|WizardPage|"
    r"OpenGLWidget|SvgWidget|VideoWidget|GraphicsView|KeySequenceEdit|CalendarWidget|"
    r"Abstract(Button|Slider|SpinBox|ScrollArea|ItemView)|(List|Tree|Table|Column|Header|Undo)View|"
    r"(List|Tree|Table)Widget)$")
CLASS = re.compile(r"\b(?:class|struct)\s+(?:Q_DECL_EXPORT\s+)?(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{")
BASE = re.compile(r"(?:public|protected|private)?\s*(?:virtual\s+)?([\w:]+)")
# A member function's definition at the start of a line: "Type Class::name(" or "Class::Class(".
DEFINITION = re.compile(r"^(?:[\w:<>,*&\s]+?\s+[*&]?)?(\w+)::(~?\w+)\s*\(", re.M)
SKIPPED_PARTS = {"wiring", "Tools"}


def bases_of(text):
    found = {}
    for match in CLASS.finditer(text):
        bases = []
        for part in match.group(2).split(","):
            base = BASE.match(part.strip())
            if base:
                bases.append(base.group(1).split("::")[-1])
        found[match.group(1)] = bases
    return found


def widget_classes(bases):
    widgets = set()
    changed = True
    while changed:
        changed = False
        for name, parents in bases.items():
            if name not in widgets and any(QT_WIDGET.match(p) or p in widgets for p in parents):
                widgets.add(name)
                changed = True
    return widgets


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def awaiting_members(text, widgets, main_type=None):
    """(class, function, line) of each co_await that lies in a widget member's body, or
    anywhere in the file of a widget (a file is named after its main type)."""
    text = strip_comments(text)
    definitions = [(m.start(), m.group(1), m.group(2)) for m in DEFINITION.finditer(text)]
    found = []
    for match in re.finditer(r"\bco_await\b", text):
        owner = None
        for start, cls, function in definitions:
            if start > match.start():
                break
            owner = (cls, function)
        line = text.count("\n", 0, match.start()) + 1
        if owner and owner[0] in widgets:
            found.append((owner[0], owner[1], line))
        elif main_type in widgets:
            found.append((main_type, owner[1] if owner else "a helper", line))
    return found


def main(root):
    app = root / "QeltMac"
    files = [p for p in app.rglob("*") if p.suffix in (".h", ".cpp")
             and not SKIPPED_PARTS.intersection(p.relative_to(app).parts)]
    bases = {}
    for path in files:
        bases.update(bases_of(strip_comments(path.read_text(encoding="utf-8", errors="replace"))))
    widgets = widget_classes(bases)
    failures = []
    for path in sorted(files):
        if path.suffix != ".cpp":
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for cls, function, line in awaiting_members(text, widgets, path.stem.split("+")[0]):
            failures.append(f"{path.relative_to(root)}:{line}: {cls}::{function} awaits, but {cls} is a view: "
                            f"it hands the work to a port that returns at once")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"views await nothing ({len(widgets)} widget classes)")
    return 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
