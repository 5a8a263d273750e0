"""Driving the real velmora through the accessibility bus and the mouse, as
a user would: start it in a folder, find its windows, type, choose, press,
and read what it printed and what its register holds."""

import os
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi
from gi.repository import GLib

ARTIFACTS = None


def begin(prefix):
    """Reads the command line (velmora's path, the screenshot folder) and
    makes a fresh working folder: returns velmora's path, the folder, and
    a function running SQL on the register there."""
    global ARTIFACTS
    velmora, ARTIFACTS = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACTS, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix=prefix)
    database = os.path.join(workdir, "default_customer.db")
    return velmora, workdir, lambda statement: sql(database, statement)


def fail(message):
    shot("failure")
    print("FAIL:", message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)
    print("ok:", message)


def shot(name):
    if ARTIFACTS:
        subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, name + ".png")],
                       check=False)


def sql(database, statement):
    # The program may be committing: wait for its lock, as any program would.
    result = subprocess.run(["sqlite3", "-cmd", ".timeout 5000", "-separator", "|", database,
                             statement],
                            capture_output=True, text=True, check=True)
    return result.stdout.strip()


class Velmora:
    """One running velmora, its output read as it comes."""

    def __init__(self, program, workdir):
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        self.process = subprocess.Popen([program], cwd=workdir, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        self.errors = []
        for stream, into in ((self.process.stdout, self.lines),
                             (self.process.stderr, self.errors)):
            threading.Thread(target=self._read, args=(stream, into), daemon=True).start()

    @staticmethod
    def _read(stream, into):
        for raw in stream:
            into.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def wait_line(self, text, start=0, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.lines[start:]:
                return self.lines.index(text, start)
            time.sleep(0.05)
        fail(f"no line {text!r}; output so far: {self.lines[start:]}")

    def application(self, timeout=15):
        """This process's node on the accessibility bus."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for app in pyatspi.Registry.getDesktop(0):
                try:
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                except Exception:
                    pass
            time.sleep(0.1)
        fail(f"velmora {self.process.pid} never reached the accessibility bus")

    def quit(self, app):
        choose(app, "Fichier", "Quitter")
        try:
            return self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("Quitter did not end the program")


def find(root, role, name=None, showing=True, timeout=10, required=True):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            match = pyatspi.findDescendant(
                root, lambda n: n.getRoleName() == role and (name is None or n.name == name)
                and (not showing or n.getState().contains(pyatspi.STATE_SHOWING)))
        except GLib.GError:
            # A widget went away while the tree was walked: walk it again.
            match = None
        if match is not None:
            return match
        time.sleep(0.1)
    if required:
        fail(f"no {role} {name!r}")
    return None


def find_all(root, role, name=None):
    return pyatspi.findAllDescendants(
        root, lambda n: n.getRoleName() == role and (name is None or n.name == name))


def frame(app, title):
    return find(app, "frame", title)


def window_saying(app, text):
    """The window on screen (a question, a message) that shows `text`."""
    node = find(app, "label", text)
    while node.parent is not None and node.parent.getRoleName() != "application":
        node = node.parent
    return node


def press(node):
    node.queryAction().doAction(0)
    time.sleep(0.2)


def choose(app, menu, item):
    # A menu left open by an earlier choice may swallow the first press.
    for _ in range(3):
        press(find(app, "menu", menu))
        entry = find(app, "menu item", item, timeout=2, required=False)
        if entry is not None:
            press(entry)
            return
    fail(f"menu {menu!r} never showed {item!r}")


def input_for(root, label):
    """The input that a form label names, as a screen reader finds it."""
    caption = find(root, "label", label, showing=False)
    for relation in caption.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            return relation.getTarget(0)
    fail(f"label {label!r} names no input")


def type_into(root, label, text):
    input_for(root, label).queryEditableText().setTextContents(text)


def text_of(root, label):
    node = input_for(root, label).queryText()
    return node.getText(0, node.characterCount)


def select_combo(root, label, index):
    input_for(root, label).querySelection().selectChild(index)


def click(node):
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                    "click", "1"], check=True)
    time.sleep(0.3)
