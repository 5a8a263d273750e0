#include "invoices/invoice.h"

#include <cstdio>
#include <tuple>

namespace {

auto tie_landlord(const InvoiceLandlord& l) {
  return std::tie(l.name, l.legal_form_and_capital, l.address, l.address_complement,
                  l.postal_code, l.city, l.siret, l.vat_number, l.phone, l.email, l.legal_form,
                  l.share_capital, l.rcs);
}
auto tie_tenant(const InvoiceTenant& t) {
  return std::tie(t.company, t.contact, t.address, t.address_complement, t.postal_code, t.city, t.country,
                  t.siren, t.vat_number);
}
auto tie_account(const InvoiceAccount& a) {
  return std::tie(a.code, a.holder, a.bank, a.iban, a.bic);
}

}  // namespace

bool Invoice::operator==(const Invoice& o) const {
  if (lines.size() != o.lines.size()) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].label != o.lines[i].label || lines[i].pre_tax != o.lines[i].pre_tax ||
        lines[i].vat != o.lines[i].vat)
      return false;
  }
  return number == o.number && issue_date == o.issue_date && period_months == o.period_months &&
         period_first == o.period_first && period_last == o.period_last &&
         period_text == o.period_text && partial == o.partial &&
         covered_first == o.covered_first && covered_last == o.covered_last &&
         covered_days == o.covered_days && period_days == o.period_days &&
         tie_landlord(landlord) == tie_landlord(o.landlord) &&
         tie_tenant(tenant) == tie_tenant(o.tenant) && property_address == o.property_address &&
         accounting_code == o.accounting_code && tenant_key == o.tenant_key &&
         vat_rate == o.vat_rate && pre_tax == o.pre_tax && vat == o.vat &&
         with_tax == o.with_tax && due_date == o.due_date &&
         payment_term_days == o.payment_term_days && vat_on_debits == o.vat_on_debits &&
         tie_account(account) == tie_account(o.account) && mentions == o.mentions &&
         credited_number == o.credited_number && credited_date == o.credited_date &&
         credit_reason == o.credit_reason;
}

std::string format_invoice_number(int year, int sequence) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%04d", year, sequence);
  return text;
}

bool parse_invoice_number(const std::string& number, int& year, int& sequence) {
  if (number.size() < 9 || number[4] != '-') return false;
  int y = 0;
  long s = 0;
  for (std::size_t i = 0; i < number.size(); ++i) {
    if (i == 4) continue;
    const char c = number[i];
    if (c < '0' || c > '9') return false;
    if (i < 4) y = y * 10 + (c - '0');
    else if ((s = s * 10 + (c - '0')) > 999999999) return false;
  }
  if (s == 0) return false;
  // Only the form the numbering writes: no extra leading zero.
  if (number.size() > 9 && number[5] == '0') return false;
  year = y;
  sequence = static_cast<int>(s);
  return true;
}

std::string format_vat_rate(int hundredths) {
  std::string text = std::to_string(hundredths / 100);
  const int fraction = hundredths % 100;
  if (fraction != 0) {
    text += ',';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  }
  return text + "\u00a0%";
}
