#!/usr/bin/python3
"""A rent revised with the real velmora: the register holds the company and
a monthly lease indexed on the ILC, reviewed next month; the index value is
entered in "Indices de référence", the revision applied in "Révisions des
loyers", the tenant's record and the history read back from the register,
the letter read back with pdftotext, and the month's invoices before and
from the revision read in "Factures du mois"."""

import datetime
import os
import subprocess
import time

import pyatspi

import velmora_session as session
from velmora_session import Velmora, check, choose, fail, find, frame, press, shot

VELMORA, WORKDIR, sql = session.begin("velmora-e2e-indexation-")
MONTHS = ["Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre",
          "Octobre", "Novembre", "Décembre"]
WORDS = ["JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER",
         "OCTOBER", "NOVEMBER", "DECEMBER"]
QUARTERS = ["1er Trimestre", "2eme Trimestre", "3eme Trimestre", "4eme Trimestre"]

today = datetime.date.today()
# The review is next month; the lease takes the quarter of that month, whose
# latest value out before it is the previous year's.
MONTH, YEAR = (1, today.year + 1) if today.month == 12 else (today.month + 1, today.year)
QUARTER = (MONTH - 1) // 3 + 1
INDEX_QUARTER = f"{YEAR - 1}-T{QUARTER}"


def plain(text):
    for space in ("\u00a0", "\u202f"):
        text = text.replace(space, " ")
    return text


def wait_for(condition, message, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.1)
    fail(message)


def cells(window):
    return [plain(c.name) for c in session.find_all(window, "table cell")]


def label_saying(window, start):
    return [n.name for n in session.find_all(window, "label") if n.name.startswith(start)]


velmora = Velmora(VELMORA, WORKDIR)
velmora.wait_line("Initialisation des donnees : 0")
app = velmora.application()
check(velmora.quit(app) == 0, "the first start ends")

company = {
    "company_name": "SCI des Tilleuls", "legal_form_and_capital": "Société civile immobilière",
    "share_capital": "1 000", "rcs_city": "Lyon", "address": "3 rue des Lilas",
    "postal_code": "69003", "city": "Lyon", "siret": "73282932000074",
    "vat_number": "FR44732829320", "rent_vat_rate": "20", "account1_holder": "SCI des Tilleuls",
    "account1_bank": "Banque Une", "account1_iban": "FR7630006000011234567890189",
    "account1_bic": "BNPAFRPP",
}
sql("CREATE TABLE Company (Field TEXT PRIMARY KEY, Value TEXT NOT NULL); " + " ".join(
    f"INSERT INTO Company VALUES ('{k}', '{v}');" for k, v in company.items()))
sql("INSERT INTO Customer (AccountingCoding, CompanyName, TenantAddress, TenantPostalCode, "
    "RentedPropertyAddress, RentPeriodicity, RentReview, AnnualRentPreTax, ProvisionsForExpenses, "
    "RentBeginning, IbanCode, IndexType, QuarterReview, NewIndex) VALUES ('411ALPHA', 'Alpha Café', "
    f"'10 place Bellecour', '69002 Lyon', '12 quai Saint-Antoine, Lyon', 'MONTHLY', '{WORDS[MONTH - 1]}', "
    f"'36000', '0', '01/01/20', 'Code IBAN 1', 'ILC', '{QUARTERS[QUARTER - 1]}', '136,72')")

velmora = Velmora(VELMORA, WORKDIR)
velmora.wait_line("Initialisation des donnees : 0")
app = velmora.application()
frame(app, "Velmora")

# The index value, typed twice: two values that differ add nothing.
choose(app, "Gestion", "Indices de référence…")
indices = frame(app, "Indices de référence")
session.type_into(indices, "Trimestre :", INDEX_QUARTER)
session.type_into(indices, "Valeur :", "136,81")
session.type_into(indices, "Valeur, à nouveau :", "136,18")
press(find(indices, "push button", "Ajouter"))
wait_for(lambda: label_saying(indices, "Valeur (confirmation) : les deux valeurs saisies diffèrent"),
         "two values that differ are refused")
check(sql("SELECT count(*) FROM IndexValue") == "0", "nothing is added")
session.type_into(indices, "Valeur, à nouveau :", "136,81")
mark = len(velmora.lines)
press(find(indices, "push button", "Ajouter"))
velmora.wait_line(f"Indice ajouté : ILC {INDEX_QUARTER} = 136,81", mark)
check(sql("SELECT Series, Quarter, Hundredths, Published FROM IndexValue")
      == f"ILC|{INDEX_QUARTER}|13681|", "the register keeps the value")
wait_for(lambda: INDEX_QUARTER in cells(indices) and "136,81" in cells(indices), "the list shows it")
shot("indexation-01-indices")
press(find(indices, "push button", "Fermer"))

# The month's revisions: next month, the lease due with its new rent.
mark = len(velmora.lines)
choose(app, "Gestion", "Révisions des loyers…")
revisions = frame(app, "Révisions des loyers")
title = f"{MONTHS[MONTH - 1]} {YEAR}"
velmora.wait_line(f"Révisions des loyers : {title}, 1 bail(s) à réviser", mark)
wait_for(lambda: "36 023,70 €" in cells(revisions), "the new rent is shown")
listed = cells(revisions)
for expected in ("Alpha Café", "ILC", "136,72", f"{INDEX_QUARTER} : 136,81", "36 000,00 €"):
    check(expected in listed, f"the row shows {expected!r}")
shot("indexation-02-revisions")
mark = len(velmora.lines)
press(find(revisions, "push button", "Appliquer"))
velmora.wait_line(f"Révisions des loyers {title} : Appliquée : Alpha Café.", mark)
check(sql("SELECT AnnualRentPreTax, LastAnnualRentalPreTax, LastIndex, NewIndex FROM Customer")
      == "36023,70|36000,00|136,72|136,81", "the record holds the new rent and indices")
check(sql("SELECT TenantKey, Year, Kind, Effective, OldRentCents, NewRentCents, Series, NewQuarter, "
          "CurrentIndex, NewIndex, Capped FROM RentRevision")
      == f"411ALPHA|{YEAR}|revision|{YEAR}-{MONTH:02d}-01|3600000|3602370|ILC|{INDEX_QUARTER}|13672|13681|0",
      "the history keeps the revision")
shot("indexation-03-applied")

# Never twice for one lease and year.
mark = len(velmora.lines)
press(find(revisions, "push button", "Appliquer"))
line = velmora.wait_line(f"Révisions des loyers {title} : Non appliquée : Alpha Café (Révision {YEAR} "
                         f"déjà appliquée (enregistrée le {today.strftime('%d/%m/%Y')})).", mark)
check(sql("SELECT count(*) FROM RentRevision") == "1", "a second apply records nothing")
check(sql("SELECT AnnualRentPreTax FROM Customer") == "36023,70", "nor changes the rent")

# The letter, through the file dialog, read back.
press(find(revisions, "push button", "Lettre de révision…"))
dialog = None
deadline = time.time() + 10
while dialog is None and time.time() < deadline:
    dialog = pyatspi.findDescendant(app, lambda n: n.name == f"Enregistrer les lettres de révision de {title}"
                                    and n.getRoleName() in ("file chooser", "dialog", "frame"))
    time.sleep(0.1)
check(dialog is not None, "the letter's file dialog opens")
letter = os.path.join(WORKDIR, f"Lettres-revision-{YEAR}-{MONTH:02d}.pdf")
mark = len(velmora.lines)
for _ in range(20):
    button = find(dialog, "push button", "Enregistrer", timeout=1, required=False)
    if button is None:
        break
    press(button)
    if any(l.startswith("Lettres de révision enregistrées") for l in velmora.lines[mark:]):
        break
    time.sleep(0.5)
velmora.wait_line(f"Lettres de révision enregistrées : {letter} (1 lettre(s))", mark)
text = plain(subprocess.run(["pdftotext", "-layout", letter, "-"], capture_output=True, text=True,
                            check=True).stdout)
for expected in ("36 000,00 € × 136,81 / 136,72 = 36 023,70 €",
                 f"Nouveau loyer annuel H.T : 36 023,70 €, à compter du 01/{MONTH:02d}/{YEAR}",
                 "Alpha Café", "SCI des Tilleuls"):
    check(expected in " ".join(text.split()), f"the letter says {expected!r}")
press(find(revisions, "push button", "Fermer"))

# The invoices: this month's period is before the revision, next month's
# from it: 36 000,00 / 12 = 3 000,00, 3 600,00 with tax; 36 023,70 / 12 =
# 3 001,975 → 3 001,98, VAT 600,396 → 600,40, 3 602,38 with tax.
choose(app, "Fichier", "Aperçu Factures")
invoices = frame(app, "Factures du mois")
wait_for(lambda: "3 600,00 €" in cells(invoices), "this month's invoice keeps the rent before the revision")
session.select_combo(invoices, "Mois :", MONTH - 1)
if YEAR != today.year:
    session.input_for(invoices, "Année :").queryValue().currentValue = YEAR
wait_for(lambda: "3 602,38 €" in cells(invoices), "the next invoice carries the new rent")
shot("indexation-04-next-invoice")
press(find(invoices, "push button", "Fermer"))

check(velmora.quit(app) == 0, "Quitter ends the program with status 0")
check(sql("PRAGMA integrity_check") == "ok", "the register is sound")
print("indexation scenario passed")
