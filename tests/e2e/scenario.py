#!/usr/bin/python3
"""A landlord's session with the real velmora, driven through the
accessibility bus and the mouse, checked by its output, its database file
(read with the sqlite3 tool) and screenshots."""

import os
import subprocess

import pyatspi

import velmora_session as session
from velmora_session import Velmora, check, choose, click, fail, find, frame, press, shot

VELMORA, WORKDIR, sql = session.begin("velmora-e2e-")


velmora = Velmora(VELMORA, WORKDIR)
start = velmora.wait_line("Initialisation des donnees : 0")
check(velmora.lines[2:4] == [" tenant.conf n'existe pas!", " Creation du fichier de configuration!"],
      "first start creates tenant.conf")
check(open(os.path.join(WORKDIR, "tenant.conf")).read() == "FILE_TENANT default_customer.db\n",
      "tenant.conf holds the default line")
app = velmora.application()
main = frame(app, "Velmora")
shot("01-first-start")

# A new tenant through the add form.
choose(app, "Locataires", "Ajouter Locataire")
add = frame(app, "Ajout Locataire")
session.type_into(add, "Nom de la societe", "L'Atelier du Port")
session.type_into(add, "Nom du responsable", "Anne Leroy")
session.type_into(add, "Loyer base Annuel H.T", "12000")
session.select_combo(add, "Révision du loyer", 3)
session.select_combo(add, "Périodicité loyer ", 1)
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
# The months not billed are left out of the row: they do not show.
cells = [cell for cell in session.find_all(main, "push button", "X")
         if cell.getState().contains(pyatspi.STATE_SHOWING)]
check(len(cells) == 4, "a quarterly tenant shows four cells")
check(find(main, "label", "Nombre de Locataire 1") is not None, "the status counts one tenant")
shot("03-tenant-in-grid")

# Its name opens the edit form; a changed rent is saved.
mark = len(velmora.lines)
press(name_button)
velmora.wait_line("numero locataire : 0", mark)
edit = frame(app, "Modification d'un Locataire")
session.type_into(edit, "Loyer base Annuel H.T", "13500")
shot("04-edit-form")
mark = len(velmora.lines)
press(find(edit, "push button", "Enregistrer les modifications"))
velmora.wait_line("Enregistrement Modification", mark)
check(sql("SELECT AnnualRentPreTax FROM Customer") == "13500.0", "the edit is saved")

# A cell opens the invoice preview.
cell = find(main, "push button", "X")
mark = len(velmora.lines)
press(cell)
preview = frame(app, "Facturation")
check(find(preview, "label", "Société L'Atelier du Port") is not None, "the preview names the tenant")
check(find(preview, "label", "Loyer Annuel HT 13500€") is not None,
      "the preview shows the rent of the rebuilt grid")
shot("05-preview")

# The company, entered once, kept in the register beside the tenants.
choose(app, "Société", "Modification donnée")
company = frame(app, "Société")
check(find(company, "label", "Aucune société n'est encore enregistrée dans ce registre.")
      is not None, "a register without a company says so")
session.type_into(company, "Raison sociale", "SCI Les Tilleuls")
session.type_into(company, "Ville", "Besançon")
# Account 1's IBAN is the one between the headings of account 1 and account
# 2, in the form's order (a field scrolled out of view has no place on the
# screen to sort by).
def form_index(node):
    return node.getIndexInParent()
heading1 = find(company, "label", "Compte 1 (Code IBAN 1)")
heading2 = find(company, "label", "Compte 2 (Code IBAN 2)")
low, high = sorted((form_index(heading1), form_index(heading2)))
ibans = [node for node in session.find_all(company, "label", "IBAN")
         if low < form_index(node) < high]
check(len(ibans) == 1, "account 1 has one IBAN")
relation = [r for r in ibans[0].getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABEL_FOR]
relation[0].getTarget(0).queryEditableText().setTextContents("FR76 3000 6000 0112 3456 7890 188")
mark = len(velmora.lines)
press(find(company, "push button", "Enregistrer"))
alert = find(app, "alert", None)
check(find(alert, "label", "La société n'a pas été enregistrée.") is not None,
      "a wrong IBAN is refused")
shot("05b-company-refused")
press(find(alert, "push button", "Fermer"))
relation[0].getTarget(0).queryEditableText().setTextContents("FR76 3000 6000 0112 3456 7890 189")
press(find(company, "push button", "Enregistrer"))
velmora.wait_line("Enregistrement Société", mark)
check(sql("SELECT Value FROM Company WHERE Field='city'") == "Besançon",
      "the company is in the register")
stored_iban = sql("SELECT Value FROM Company WHERE Field='account1_iban'")
check(stored_iban == "FR76 3000 6000 0112 3456 7890 189", f"the IBAN is kept as typed ({stored_iban})")

# The tenant is found by typing part of its name in "Modification Locataire".
choose(app, "Locataires", "Modification Locataire")
chooser = frame(app, "Modification Locataire")
find(chooser, "text").queryEditableText().setTextContents("atelier PORT")
row = find(chooser, "table cell", "L'Atelier du Port")
shot("06-chooser")
mark = len(velmora.lines)
click(row)
subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], check=True)
velmora.wait_line("numero locataire : 0", mark)
check(find(frame(app, "Modification d'un Locataire"), "label", "Nom de la societe") is not None,
      "the chooser opens the tenant's form")

# The tenant is deleted, only once it is chosen and the question answered.
choose(app, "Locataires", "Suppression Locataire")
remove = frame(app, "Supprimer un Locataire")
delete = find(remove, "push button", "Supprimer")
check(not delete.getState().contains(pyatspi.STATE_SENSITIVE),
      "Supprimer cannot be pressed before a tenant is chosen")
click(find(remove, "table cell", "L'Atelier du Port"))
check(delete.getState().contains(pyatspi.STATE_SENSITIVE), "a click chooses the tenant")
press(delete)
question = session.window_saying(app, "Supprimer définitivement ce locataire ?")
check(question is not None, "the deletion is asked first")
shot("07-delete-question")
press(find(question, "push button", "Annuler"))
check(sql("SELECT count(*) FROM Customer") == "1", "Annuler deletes nothing")
mark = len(velmora.lines)
press(delete)
question = session.window_saying(app, "Supprimer définitivement ce locataire ?")
press(find(question, "push button", "Supprimer"))
velmora.wait_line("Suppresionn du Locataire numero : 0 L'Atelier du Port", mark)
check(sql("SELECT count(*) FROM Customer") == "0", "the tenant is gone from the database")
shot("08-deleted")
press(find(remove, "push button", "Annuler"))

# Aide: the manual and what the program is.
choose(app, "Aide", "Manuel")
manual = frame(app, "Manuel de Velmora")
page = find(manual, "text").queryText()
check("velmora" in page.getText(0, page.characterCount), "Manuel shows the manual page")
shot("09-manual")
choose(app, "Aide", "À propos")
about = find(app, "dialog", None)
check(find(about, "label", "0.1.0") is not None, "À propos shows the version")
shot("10-about")
close = (find(about, "push button", "Close", timeout=2, required=False)
         or find(about, "push button", "Fermer"))
press(close)

status = velmora.quit(app)
check(status == 0, "Quitter ends the program with status 0")
check(sql("PRAGMA integrity_check") == "ok", "the database is sound")
print("scenario passed")
