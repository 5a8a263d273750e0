#!/usr/bin/python3
"""A register of 10,000 tenants with the real velmora, as a screen reader
user meets it: the grid tells its number of rows, the keyboard takes the
focus to the last tenant, the focused row is found on the accessibility
bus, and Return opens that tenant. Screenshots of the top, the middle and
the end of the register."""

import subprocess
import time

import pyatspi

import velmora_session as session
from velmora_session import Velmora, check, find, frame, shot

VELMORA, WORKDIR, sql = session.begin("velmora-e2e-long-")
TENANTS = 10000

first = Velmora(VELMORA, WORKDIR)
first.wait_line("Initialisation des donnees : 0")
check(first.quit(first.application()) == 0, "a first start makes the register")
sql(f"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {TENANTS - 1}) "
    "INSERT INTO Customer (CompanyName, RentPeriodicity, RentReview, AnnualRentPreTax) "
    "SELECT printf('Locataire %d', 100000 + i), CASE i % 3 WHEN 0 THEN 'MONTHLY' "
    "WHEN 1 THEN 'QUARTERLY' ELSE 'BIANNUAL' END, CASE i % 4 WHEN 0 THEN 'MAY' "
    "WHEN 1 THEN 'JANUARY' WHEN 2 THEN 'OCTOBER' ELSE 'NULL' END, 6000 + i FROM n")

velmora = Velmora(VELMORA, WORKDIR)
velmora.wait_line("Initialisation des donnees : 0", timeout=60)
app = velmora.application()
main = frame(app, "Velmora")

table = find(main, "table")
check(table.queryTable().nRows == TENANTS, "the grid's table tells every tenant row")
objects = 0
for _ in pyatspi.findAllDescendants(main, lambda node: True):
    objects += 1
check(objects < 3000, f"the window is {objects} objects, not one per cell of the register")
check(find(main, "push button", "Locataire 100000") is not None, "the first tenant is on screen")
shot("long-01-top")

window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                         str(velmora.process.pid), "--name", "^Velmora$"],
                        capture_output=True, text=True, check=True).stdout.split()[0]


def keys(*names):
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--delay", "30", *names],
                   check=True)
    time.sleep(0.3)


def focused_row():
    """The name of the row that holds the focus, as a screen reader finds it."""
    deadline = time.time() + 10
    while time.time() < deadline:
        node = pyatspi.findDescendant(
            main, lambda n: n.getState().contains(pyatspi.STATE_FOCUSED))
        if node is not None and node.parent is not None and node.parent.getRoleName() == "table row":
            return node.parent.name
        time.sleep(0.1)
    return None


keys("Down")
first_row = focused_row()
if first_row is None:
    # Seen once on a fresh build: the key sent as the window first took the
    # X focus never reached it (the header kept its focus). Said, and sent
    # again: what is checked is where Down takes the focus.
    print("note: the first Down did not reach the window; sent again", flush=True)
    keys("Down")
    first_row = focused_row()
check(first_row == "Locataire 100000", "Down takes the focus into the first row")
keys(*["Page_Down"] * 200)
middle = focused_row()
check(middle is not None and "Locataire 100000" < middle < "Locataire 109999",
      f"Page Down walks the register ({middle})")
shot("long-02-middle")
keys("End")
check(focused_row() == f"Locataire {100000 + TENANTS - 1}",
      "End takes the focus to the last tenant, and the focused row is found")
shot("long-03-end")
keys(*["Left"] * 12)
mark = len(velmora.lines)
keys("Return")
velmora.wait_line(f"numero locataire : {TENANTS - 1}", mark)
edit = frame(app, "Modification d'un Locataire")
check(session.text_of(edit, "Nom de la societe") == f"Locataire {100000 + TENANTS - 1}",
      "Return opens the last tenant")
shot("long-04-opened")

started = time.time()
status = velmora.quit(app)
check(status == 0, "Quitter ends the program with status 0")
print(f"quit to exit: {time.time() - started:.2f} s")
print("long register passed")
