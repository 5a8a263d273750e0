#!/usr/bin/python3
"""A landlord's session with the real velmora, driven through the
accessibility bus and the mouse, checked by its output, its database file
(read with the sqlite3 tool) and screenshots."""

import os
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi

VELMORA, ARTIFACTS = sys.argv[1], sys.argv[2]
os.makedirs(ARTIFACTS, exist_ok=True)
WORKDIR = tempfile.mkdtemp(prefix="velmora-e2e-")
DATABASE = os.path.join(WORKDIR, "default_customer.db")


class Velmora:
    def __init__(self):
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        self.process = subprocess.Popen([VELMORA], cwd=WORKDIR, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []
        self.errors = []
        threading.Thread(target=self._read, args=(self.process.stdout, self.lines),
                         daemon=True).start()
        threading.Thread(target=self._read, args=(self.process.stderr, self.errors),
                         daemon=True).start()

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


def fail(message):
    shot("failure")
    print("FAIL:", message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)
    print("ok:", message)


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, name + ".png")],
                   check=False)


def sql(statement):
    result = subprocess.run(["sqlite3", "-separator", "|", DATABASE, statement],
                            capture_output=True, text=True, check=True)
    return result.stdout.strip()


def application(timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "velmora":
                return app
        time.sleep(0.1)
    fail("velmora never reached the accessibility bus")


def find(root, role, name=None, showing=True, timeout=10, required=True):
    deadline = time.time() + timeout
    while time.time() < deadline:
        match = pyatspi.findDescendant(
            root, lambda n: n.getRoleName() == role and (name is None or n.name == name)
            and (not showing or n.getState().contains(pyatspi.STATE_SHOWING)))
        if match is not None:
            return match
        time.sleep(0.1)
    if required:
        fail(f"no {role} {name!r}")
    return None


def frame(app, title):
    return find(app, "frame", title)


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


def select_combo(root, label, index):
    input_for(root, label).querySelection().selectChild(index)


def click(node):
    x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2),
                    "click", "1"], check=True)
    time.sleep(0.3)


velmora = Velmora()
start = velmora.wait_line("Initialisation des donnees : 0")
check(velmora.lines[2:4] == [" tenant.conf n'existe pas!", " Creation du fichier de configuration!"],
      "first start creates tenant.conf")
check(open(os.path.join(WORKDIR, "tenant.conf")).read() == "FILE_TENANT default_customer.db\n",
      "tenant.conf holds the default line")
app = application()
main = frame(app, "Velmora")
shot("01-first-start")

# A new tenant through the add form.
choose(app, "Locataires", "Ajouter Locataire")
add = frame(app, "Ajout Locataire")
type_into(add, "Nom de la societe", "L'Atelier du Port")
type_into(add, "Nom du responsable", "Anne Leroy")
type_into(add, "Loyer base Annuel H.T", "12000")
select_combo(add, "Révision du loyer", 3)
select_combo(add, "Périodicité loyer ", 1)
shot("02-add-form")
mark = len(velmora.lines)
press(find(add, "push button", "Enregistrer"))
velmora.wait_line("Buttton addC", mark)
check(velmora.lines[mark:mark + 2] == ["Bouton Ajouter Locataire",
                                       "Base de donnee : default_customer.db"],
      "the add window prints its two lines")
check(sql("SELECT CompanyName, ResponsibleName, AnnualRentPreTax, RentPeriodicity, RentReview "
          "FROM Customer") == "L'Atelier du Port|Anne Leroy|12000.0|QUARTERLY|APRIL",
      "the tenant is in the database with its stored words")
name_button = find(main, "push button", "L'Atelier du Port")
cells = pyatspi.findAllDescendants(main, lambda n: n.getRoleName() == "push button"
                                   and n.name == "X")
check(len(cells) == 4, "a quarterly tenant shows four cells")
check(find(main, "label", "Nombre de Locataire 1") is not None, "the status counts one tenant")
shot("03-tenant-in-grid")

# Its name opens the edit form; a changed rent is saved.
mark = len(velmora.lines)
press(name_button)
velmora.wait_line("numero locataire : 0", mark)
edit = frame(app, "Modification d'un Locataire")
type_into(edit, "Loyer base Annuel H.T", "13500")
shot("04-edit-form")
mark = len(velmora.lines)
press(find(edit, "push button", "Enregistrer les modifications"))
velmora.wait_line("Enregistrement Modification", mark)
check(sql("SELECT AnnualRentPreTax FROM Customer") == "13500.0", "the edit is saved")

# A cell opens the invoice preview.
cell = pyatspi.findDescendant(main, lambda n: n.getRoleName() == "push button" and n.name == "X")
mark = len(velmora.lines)
press(cell)
preview = frame(app, "Facturation")
check(find(preview, "label", "Société L'Atelier du Port") is not None, "the preview names the tenant")
check(find(preview, "label", "Loyer Annuel HT 13500.0€") is not None,
      "the preview shows the rent of the rebuilt grid")
shot("05-preview")

# The tenant is deleted.
choose(app, "Locataires", "Suppression Locataire")
remove = frame(app, "Supprimer un Locataire")
time.sleep(0.5)
click(find(remove, "label", "L'Atelier du Port"))
mark = len(velmora.lines)
press(find(remove, "push button", "Supprimer"))
velmora.wait_line("Suppresionn du Locataire numero : 0 L'Atelier du Port", mark)
check(sql("SELECT count(*) FROM Customer") == "0", "the tenant is gone from the database")
shot("06-deleted")
press(find(remove, "push button", "Annuler"))

choose(app, "Fichier", "Quitter")
try:
    status = velmora.process.wait(timeout=15)
except subprocess.TimeoutExpired:
    fail("Quitter did not end the program")
check(status == 0, "Quitter ends the program with status 0")
check(sql("PRAGMA integrity_check") == "ok", "the database is sound")
print("scenario passed")
