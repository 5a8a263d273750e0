#include "payments/account_document.h"

#include "invoices/invoice_text.h"

namespace {

__extension__ typedef __int128 Wide;

// round(value × part / whole), halves away from zero, for amounts whose
// product exceeds 64 bits; 0 <= part <= whole and value >= 0 here.
Cents share(Cents value, Cents part, Cents whole) {
  if (whole == 0) return 0;
  const Wide product = static_cast<Wide>(value) * part;
  return static_cast<Cents>((product * 2 + whole) / (static_cast<Wide>(whole) * 2));
}

}  // namespace

bool account_document_from_journal(const JournalEntry& entry, AccountDocument& document,
                                   std::string& error) {
  // A credit note needs the number of its invoice, which an entry alone
  // does not tell: it is made with credit_note_on.
  if (entry.with_tax_cents < 0 || entry.pre_tax_cents < 0) {
    error = "Facture " + entry.number + " : un montant négatif n'est pas une facture";
    return false;
  }
  Invoice invoice;
  if (!invoice_from_journal(entry, invoice, error)) {
    error = "Facture " + entry.number + " : " + error;
    return false;
  }
  AccountDocument read;
  read.number = entry.number;
  read.issue_date = invoice.issue_date;
  read.due_date = invoice.due_date;
  read.tenant_code = entry.accounting_code;
  read.company_name = entry.company_name;
  read.period_year = entry.period_year;
  read.period_month = entry.period_month;
  // The rule prints the rent first; what follows is the provisions.
  for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
    (i == 0 ? read.rent : read.provisions) += invoice.lines[i].pre_tax;
    read.vat += invoice.lines[i].vat;
  }
  if (read.pre_tax() != entry.pre_tax_cents || read.vat != entry.vat_cents ||
      read.with_tax() != entry.with_tax_cents) {
    error = "Facture " + entry.number + " : ses lignes ne font pas les montants du journal";
    return false;
  }
  document = std::move(read);
  return true;
}

AccountDocument credit_note_on(const AccountDocument& invoice, Cents amount, const std::string& number,
                               const CalendarDate& issued, const std::string& reason) {
  AccountDocument note = invoice;
  note.kind = AccountDocument::Kind::credit_note;
  note.number = number;
  note.issue_date = issued;
  note.due_date = issued;
  note.credited_number = invoice.number;
  note.reason = reason;
  const Cents pre_tax = share(amount, invoice.pre_tax(), invoice.with_tax());
  note.vat = amount - pre_tax;
  note.rent = share(pre_tax, invoice.rent, invoice.pre_tax());
  note.provisions = pre_tax - note.rent;
  return note;
}
