#!/usr/bin/python3
"""A landlord's month of invoices with the real velmora: the register holds
the company and four tenants; "Aperçu Factures", a month chosen, "Enregistrer
en PDF…" through the file dialog, the PDF read back with pdftotext and a page
kept as a picture, then the year's journal exported."""

import datetime
import os
import subprocess
import time

import pyatspi

import velmora_session as session
from velmora_session import Velmora, check, choose, fail, find, frame, press, shot

VELMORA, WORKDIR, sql = session.begin("velmora-e2e-invoices-")
YEAR = datetime.date.today().year
NBSP = ("\u00a0", "\u202f")


def plain(text):
    for space in NBSP:
        text = text.replace(space, " ")
    return text


def showing_texts(root, role):
    return [n for n in session.find_all(root, role)
            if n.getState().contains(pyatspi.STATE_SHOWING)]


def text_content(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def wait_for(condition, message, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.1)
    fail(message)


def chooser(title, timeout=10):
    """The file dialog of that title, whatever role the toolkit gives it."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = pyatspi.findDescendant(
            app, lambda n: n.name == title and n.getRoleName() in ("file chooser", "dialog", "frame"))
        if found is not None:
            print("ok: the file dialog is a", found.getRoleName())
            return found
        time.sleep(0.1)
    tops = [(app.getChildAtIndex(i).getRoleName(), app.getChildAtIndex(i).name)
            for i in range(app.childCount)]
    fail(f"no file dialog {title!r}; {app.childCount} top level: {tops}")


def save_in(dialog, said):
    """Presses the dialog's "Enregistrer" until velmora prints a line that
    starts with `said`: a press before the dialog has read its folder is
    ignored by it."""
    mark = len(velmora.lines)
    for _ in range(20):
        button = find(dialog, "push button", "Enregistrer", timeout=1, required=False)
        if button is None:
            break
        press(button)
        deadline = time.time() + 1
        while time.time() < deadline:
            if any(line.startswith(said) for line in velmora.lines[mark:]):
                return mark
            time.sleep(0.05)
    return mark


# A first start makes the register; the company and the tenants are then
# written into it as another program would, while velmora is closed.
velmora = Velmora(VELMORA, WORKDIR)
velmora.wait_line("Initialisation des donnees : 0")
app = velmora.application()
check(velmora.quit(app) == 0, "the first start ends")

company = {
    "company_name": "SCI des Tilleuls",
    "legal_form_and_capital": "Société civile immobilière", "share_capital": "1 000",
    "rcs_city": "Lyon",
    "address": "3 rue des Lilas", "postal_code": "69003", "city": "Lyon",
    "siret": "73282932000074", "vat_number": "FR44732829320", "rent_vat_rate": "20",
    "account1_holder": "SCI des Tilleuls", "account1_bank": "Banque Une",
    "account1_iban": "FR7630006000011234567890189", "account1_bic": "BNPAFRPP",
}
sql("CREATE TABLE Company (Field TEXT PRIMARY KEY, Value TEXT NOT NULL); " + " ".join(
    f"INSERT INTO Company VALUES ('{k}', '{v.replace(chr(39), chr(39) * 2)}');" for k, v in company.items()))
tenants = [
    ("411ALPHA", "Alpha Café", "MONTHLY", "JANUARY", "12000", "1200"),
    ("411BETA", "Beta Librairie", "QUARTERLY", "MARCH", "15000", "1200"),
    ("411GAMMA", "Gamma Presse", "MONTHLY", "JANUARY", "douze mille", "0"),
    ("411DELTA", "Delta Fleurs", "QUARTERLY", "JANUARY", "9000", "0"),
]
for code, name, periodicity, review, rent, provisions in tenants:
    sql("INSERT INTO Customer (AccountingCoding, CompanyName, ResponsibleName, TenantAddress, "
        "TenantPostalCode, RentedPropertyAddress, RentPeriodicity, RentReview, AnnualRentPreTax, "
        "ProvisionsForExpenses, RentBeginning, IbanCode) VALUES "
        f"('{code}', '{name}', 'Mme Durand', '10 place Bellecour', '69002', "
        f"'12 quai Saint-Antoine, Lyon', '{periodicity}', '{review}', '{rent}', '{provisions}', "
        "'01/01/20', 'Code IBAN 1')")

velmora = Velmora(VELMORA, WORKDIR)
velmora.wait_line("Initialisation des donnees : 0")
app = velmora.application()
main = frame(app, "Velmora")

choose(app, "Fichier", "Aperçu Factures")
window = frame(app, "Factures du mois")
# March: Alpha monthly, Beta quarterly from March; Delta is not invoiced
# then, Gamma's rent cannot be read.
session.select_combo(window, "Mois :", 2)
wait_for(lambda: len([c for c in showing_texts(window, "table cell") if c.name == "à émettre"]) == 2,
         "March lists two invoices to issue")
cells = [c.name for c in session.find_all(window, "table cell")]
check("Alpha Café" in cells and "Beta Librairie" in cells and "Delta Fleurs" not in cells,
      "March lists Alpha and Beta")
check(any("Gamma Presse" == c for c in cells), "Gamma is listed among the tenants left out")
check(plain("1\u00a0320,00\u00a0€") in [plain(c) for c in cells], "Alpha's amount with tax is listed")
shot("invoices-01-month")

press(find(window, "push button", "Enregistrer en PDF…"))
dialog = chooser(f"Enregistrer les factures de Mars {YEAR} en PDF")
names = [n for n in showing_texts(dialog, "text") if text_content(n) == f"Factures-{YEAR}-03.pdf"]
check(len(names) == 1, "the file dialog proposes Factures-YEAR-03.pdf")
shot("invoices-02-file-dialog")
pdf = os.path.join(WORKDIR, f"Factures-{YEAR}-03.pdf")
mark = save_in(dialog, "PDF enregistré")
velmora.wait_line(f"PDF enregistré : {pdf} (Mars {YEAR}, 2 factures, 2 numérotées)", mark)
check(os.path.isfile(pdf), "the PDF is in the working folder")
check(sql("SELECT Number || ' ' || CompanyName FROM Invoice ORDER BY Sequence")
      == f"{YEAR}-0001 Alpha Café\n{YEAR}-0002 Beta Librairie", "the journal holds both, numbered")
wait_for(lambda: f"{YEAR}-0002" in [c.name for c in session.find_all(window, "table cell")],
         "the list shows the numbers")
shot("invoices-03-issued")

text = plain(subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True,
                            check=True).stdout)
for expected in (f"Avis d'échéance / Facture n° {YEAR}-0001", f"Avis d'échéance / Facture n° {YEAR}-0002",
                 "Alpha Café", "Beta Librairie", f"Période : du 01/03/{YEAR} au 31/03/{YEAR}",
                 f"du 01/03/{YEAR} au 31/05/{YEAR}", "1 320,00 €", "4 860,00 €",
                 "IBAN : FR76 3000 6000 0112 3456 7890 189", "BIC : BNPAFRPP",
                 "SIRET : 73282932000074", "RCS Lyon 732 829 320", "Code Comptable : 411ALPHA",
                 "Prestation de services : location de locaux",
                 "Pénalités de retard : trois fois le taux d'intérêt légal",
                 "Indemnité forfaitaire pour frais de recouvrement : 40 €"):
    check(expected in text, f"the PDF says {expected!r}")
check("PROJET" not in text and "Gamma" not in text, "no draft and no invoice for Gamma")
check("Code IBAN" not in text and "…" not in text, "no internal label and nothing cut")
prefix = os.path.join(session.ARTIFACTS, "invoices-pdf-page")
subprocess.run(["pdftoppm", "-png", "-r", "80", "-f", "1", "-l", "1", pdf, prefix], check=True)
check(os.path.isfile(prefix + "-1.png"), "a picture of the first page is kept")

# The accountant's journal of the year.
press(find(window, "push button", "Exporter le journal…"))
dialog = chooser(f"Exporter le journal des factures émises en {YEAR}")
journal = os.path.join(WORKDIR, f"Journal-{YEAR}.csv")
mark = save_in(dialog, "Journal exporté")
velmora.wait_line(f"Journal exporté : {journal} (2 factures de {YEAR})", mark)
lines = open(journal, encoding="utf-8-sig", newline="").read().split("\r\n")
check(lines[0] == "Numéro;Date;Code Comptable;Société;Période;Montant HT;TVA;Montant TTC",
      "the journal's header")
check(lines[1].startswith(f"{YEAR}-0001;") and lines[1].endswith(
    f";411ALPHA;Alpha Café;du 01/03/{YEAR} au 31/03/{YEAR};1100,00;220,00;1320,00"),
      "the journal's first line")

press(find(window, "push button", "Fermer"))
shot("invoices-04-closed")
status = velmora.quit(app)
check(status == 0, "Quitter ends the program with status 0")
check(sql("PRAGMA integrity_check") == "ok", "the register is sound")
print("invoices scenario passed")
