#!/usr/bin/python3
"""Two velmora on one register, as when two people open it, or one person
twice. What one saves reaches the other without a click: its form says its
tenant changed, a save from the stale form is refused and said so, nothing
of the earlier save is lost, and an added tenant appears in its grid."""

import os
import shutil

import velmora_session as session
from velmora_session import Velmora, check, find, frame, press, shot

VELMORA, WORKDIR, sql = session.begin("velmora-e2e-two-")


# A register made the first time, with two leases of one company.
first = Velmora(VELMORA, WORKDIR)
first.wait_line("Initialisation des donnees : 0")
app = first.application()
first.quit(app)
sql("INSERT INTO Customer (CompanyName, TenantAddress, PhoneNumber, AnnualRentPreTax, "
    "RentPeriodicity, RentReview) VALUES "
    "('Bati Ouest', 'Boutique', '01 11', 1200, 'MONTHLY', 'MAY'),"
    "('Bati Ouest', 'Entrepot', '01 22', 800, 'QUARTERLY', 'JUNE')")
before = sql("SELECT rowid, * FROM Customer ORDER BY rowid")

a, b = Velmora(VELMORA, WORKDIR), Velmora(VELMORA, WORKDIR)
for velmora in (a, b):
    velmora.wait_line("Initialisation des donnees : 0")
app_a, app_b = a.application(), b.application()


def open_tenant(velmora, app, index):
    """Clicks the name button of row `index` and waits for its form."""
    buttons = session.find_all(frame(app, "Velmora"), "push button", "Bati Ouest")
    buttons.sort(key=lambda node: node.queryComponent().getExtents(0).y)  # rows top down
    mark = len(velmora.lines)
    press(buttons[index])
    velmora.wait_line(f"numero locataire : {index}", mark)
    return frame(app, "Modification d'un Locataire")


def save(velmora, edit, outcome):
    mark = len(velmora.lines)
    press(find(edit, "push button", "Enregistrer les modifications"))
    return velmora.wait_line(outcome, mark)


# A opens the storeroom; B changes its phone meanwhile. A's form says so
# before A types into it, and a save from the stale form is refused.
edit_a = open_tenant(a, app_a, 1)
check(session.text_of(edit_a, "Telephone") == "01 22", "A shows the phone it read")
edit_b = open_tenant(b, app_b, 1)
check(session.text_of(edit_b, "Adresse locataire") == "Entrepot", "B opens the storeroom")
session.type_into(edit_b, "Telephone", "06 00")
save(b, edit_b, "Enregistrement Modification")
stale = find(edit_a, "label", "Ce locataire a été modifié ailleurs.", timeout=3)
check(stale is not None, "A's form says, without a click, that the tenant changed elsewhere")
shot("two-windows-stale")
session.type_into(edit_a, "Loyer base Annuel H.T", "950")
save(a, edit_a, "Probleme dans l'enregistrement des modifications")
check("Enregistrement Modification" not in a.lines, "A never says it saved")
alert = find(app_a, "alert", None)
check(find(alert, "label", "Les modifications n'ont pas été enregistrées.") is not None,
      "A tells its user that the change was not saved")
shot("two-windows-refused")
check(sql("SELECT PhoneNumber, AnnualRentPreTax FROM Customer WHERE TenantAddress = 'Entrepot'")
      == "06 00|800.0", "B's phone is kept and A's rent was not written over it")
check(session.text_of(edit_a, "Loyer base Annuel H.T") == "950", "A's form keeps what was typed")
press(find(alert, "push button", "Fermer"))

# A reloads the tenant as it now is and saves the rent.
press(find(edit_a, "push button", "Recharger"))
check(session.text_of(edit_a, "Telephone") == "06 00", "A's form now shows B's phone")
session.type_into(edit_a, "Loyer base Annuel H.T", "950")
save(a, edit_a, "Enregistrement Modification")
after = sql("SELECT rowid, * FROM Customer ORDER BY rowid").splitlines()
check(after[0] == before.splitlines()[0], "the shop's lease is untouched")
check(sql("SELECT PhoneNumber, AnnualRentPreTax FROM Customer WHERE TenantAddress = 'Entrepot'")
      == "06 00|950.0", "the storeroom holds both changes")

# What B adds appears in A's grid without a click.
session.choose(app_b, "Locataires", "Ajouter Locataire")
add_b = frame(app_b, "Ajout Locataire")
session.type_into(add_b, "Nom de la societe", "Cordonnerie Martin")
press(find(add_b, "push button", "Enregistrer"))
check(find(frame(app_a, "Velmora"), "push button", "Cordonnerie Martin", timeout=3) is not None,
      "B's new tenant is in A's grid within a few seconds, without a click")
shot("two-windows-live")

for velmora, app in ((a, app_a), (b, app_b)):
    check(velmora.quit(app) == 0, "each window ends with status 0")
shutil.rmtree(WORKDIR)
print("two windows passed")
