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
  // A credit note's amounts are negative in the journal, and positive here.
  const bool credit_note = entry.is_credit_note();
  const char* kind = credit_note ? "Avoir " : "Facture ";
  const bool negative = entry.with_tax_cents < 0 || entry.pre_tax_cents < 0;
  if (negative != credit_note || (credit_note && (entry.with_tax_cents > 0 || entry.pre_tax_cents > 0))) {
    error = kind + entry.number + (credit_note ? " : un montant positif n'est pas un avoir"
                                               : " : un montant négatif n'est pas une facture");
    return false;
  }
  const int sign = credit_note ? -1 : 1;
  AccountDocument read;
  if (credit_note) {
    read.kind = AccountDocument::Kind::credit_note;
    read.credited_number = entry.credited_number;
    read.reason = entry.reason;
  }
  read.number = entry.number;
  read.tenant_code = entry.accounting_code;
  read.company_name = entry.company_name;
  read.period_year = entry.period_year;
  read.period_month = entry.period_month;
  if (!entry.due_date.empty()) {
    // Written with its amounts beside the content: the content is not read.
    const auto issued = CalendarDate::from_iso(entry.issue_date);
    const auto due = CalendarDate::from_iso(entry.due_date);
    if (!issued || !due) {
      error = kind + entry.number + " : sa date d'émission ou d'échéance n'est pas une date";
      return false;
    }
    read.issue_date = *issued;
    read.due_date = *due;
    read.rent = sign * entry.rent_cents;
    read.provisions = sign * entry.provisions_cents;
    read.vat = sign * entry.vat_cents;
  } else {
    Invoice invoice;
    if (!invoice_from_journal(entry, invoice, error)) {
      error = kind + entry.number + " : " + error;
      return false;
    }
    read.issue_date = invoice.issue_date;
    read.due_date = invoice.due_date;
    // The rule prints the rent first; what follows is the provisions.
    for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
      (i == 0 ? read.rent : read.provisions) += sign * invoice.lines[i].pre_tax;
    }
    // The VAT is the rate on the total before tax, as the page prints it;
    // the lines' own VAT, shown for information, may differ by a cent.
    read.vat = sign * invoice.vat;
  }
  if (sign * read.pre_tax() != entry.pre_tax_cents || sign * read.vat != entry.vat_cents ||
      sign * read.with_tax() != entry.with_tax_cents) {
    error = kind + entry.number + " : ses lignes ne font pas les montants du journal";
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
