#include "invoices/invoice_rule.h"

#include "indexation/pro_rata.h"

#include "billing/billable_months.h"
#include "billing/display_text.h"
#include "indexation/pro_rata.h"
#include "invoices/company_checks.h"
#include "invoices/tenant_checks.h"

#include <algorithm>

namespace {

bool blank(const Text& text) { return tenant_text_blank(text); }

std::string quoted(const std::string& text) { return "« " + text + " »"; }

std::string key_part(const Text& text) {
  if (!text) return "-";
  return std::to_string(text->size()) + ":" + *text;
}

}  // namespace

bool invoice_mentions::is_exemption(const std::string& mention) {
  return mention.rfind("TVA non applicable", 0) == 0;
}

std::optional<std::string> invoice_issue_refusal(const Invoice& invoice) {
  const std::string name =
      invoice.tenant.company.empty() ? std::string("(locataire sans nom)") : invoice.tenant.company;
  const char* lacking = invoice.account.iban.empty() ? "d'IBAN" : invoice.account.bic.empty() ? "de BIC" : nullptr;
  if (lacking)
    return quoted(name) + " : le compte « " + invoice.account.code + " » n'a pas " + lacking +
           " ; renseignez-le dans Société > Modification donnée";
  if (invoice.with_tax == 0)
    return quoted(name) + " : rien à facturer pour la période " + invoice.period_text +
           " (0,00 € TTC) ; aucune facture n'est émise";
  return std::nullopt;
}

Cents period_share(Cents amount, int from, int to) {
  return round_ratio(amount, to, 12) - round_ratio(amount, from, 12);
}

std::string account_key(const CustomerDataCustomer& tenant) {
  const std::string code = displayable(tenant.AccountingCoding);
  const char* spaces = " \t\u00a0";
  const auto first = code.find_first_not_of(spaces);
  if (first == std::string::npos) return std::string();
  return code.substr(first, code.find_last_not_of(spaces) - first + 1);
}

std::optional<std::string> code_change_note(const CustomerDataCustomer& before,
                                            const CustomerDataCustomer& typed) {
  const std::string old_code = account_key(before);
  if (old_code.empty() || old_code == account_key(typed)) return std::nullopt;
  return "Les factures déjà émises restent sous le code " + quoted(old_code) +
         " : les suivantes seront émises sous le nouveau code.";
}

std::vector<std::string> keys_without_code(const CustomerDataCustomer& tenant) {
  const std::string rest = "|" + key_part(tenant.CompanyName) + "|" + key_part(tenant.RentedPropertyAddress);
  return {key_part(std::nullopt) + rest, key_part(std::string()) + rest};
}

std::string tenant_key(const CustomerDataCustomer& tenant) {
  // Each part carries its length, so that no text can pass for two.
  return key_part(tenant.AccountingCoding) + "|" + key_part(tenant.CompanyName) + "|" +
         key_part(tenant.RentedPropertyAddress);
}

InvoiceOutcome make_invoice(const CustomerDataCustomer& tenant, const CompanyRecord& company,
                            int month, int year, const CalendarDate& issue_date,
                            const TenantDetails* details, const std::vector<RentChange>& rent_changes) {
  const std::string name =
      blank(tenant.CompanyName) ? std::string("(locataire sans nom)") : displayable(tenant.CompanyName);
  const auto outcome = [&](InvoiceOutcomeKind kind, const std::string& why) {
    InvoiceOutcome result;
    result.kind = kind;
    result.reason = quoted(name) + " : " + why;
    return result;
  };
  const auto refuse = [&](const std::string& why) { return outcome(InvoiceOutcomeKind::refused, why); };

  if (month < G_DATE_JANUARY || month > G_DATE_DECEMBER || year < 1900 || year > 2999)
    return refuse("mois " + std::to_string(month) + "/" + std::to_string(year) + " invalide");

  BillableMonths rules;
  if (blank(tenant.RentPeriodicity)) return refuse("« Périodicité loyer » non renseignée");
  const BillingTypePeriodicity periodicity = rules.get_periodicity(tenant.RentPeriodicity->c_str());
  if (periodicity == BILLING_TYPE_PERIODICITY_BAD)
    return refuse("« Périodicité loyer » : " + quoted(displayable(tenant.RentPeriodicity)) +
                  " n'est ni Mensuelle, ni Trimestrielle, ni Semestrielle");
  // An unknown review month counts as January, as on the grid.
  const int review = rules.convert_string_to_date_month(tenant.RentReview ? tenant.RentReview->c_str() : "");
  const std::vector<int> months = BillableMonths::billable_months(periodicity, review);
  if (std::find(months.begin(), months.end(), month) == months.end())
    return outcome(InvoiceOutcomeKind::not_billed,
                   "pas facturé en " + rules.convert_date_month_to_string_fr(month));

  Invoice invoice;
  invoice.period_months = periodicity == BILLING_TYPE_PERIODICITY_MONTHLY     ? 1
                          : periodicity == BILLING_TYPE_PERIODICITY_QUARTERLY ? 3
                                                                              : 6;
  invoice.period_first = CalendarDate{year, month, 1};
  invoice.period_last = invoice.period_first.first_of_month_plus(invoice.period_months).plus_days(-1);
  invoice.period_text = "du " + invoice.period_first.french() + " au " + invoice.period_last.french();

  std::optional<CalendarDate> begin, end;
  if (!blank(tenant.RentBeginning)) {
    const LeaseDateResult parsed = parse_lease_date(*tenant.RentBeginning);
    if (!parsed.date) return refuse("« Debut bail » : " + parsed.reason);
    begin = parsed.date;
  }
  if (!blank(tenant.RentEnding)) {
    const LeaseDateResult parsed = parse_lease_date(*tenant.RentEnding);
    if (!parsed.date) return refuse("« Fin bail » : " + parsed.reason);
    end = parsed.date;
  }
  if (begin && end && *end < *begin)
    return refuse("« Fin bail » (" + end->french() + ") est avant « Debut bail » (" +
                  begin->french() + ")");
  if (end && *end < invoice.period_first)
    return outcome(InvoiceOutcomeKind::outside_lease,
                   "bail terminé le " + end->french() + ", avant la période " + invoice.period_text);
  if (begin && *begin > invoice.period_last)
    return outcome(InvoiceOutcomeKind::outside_lease,
                   "bail commençant le " + begin->french() + ", après la période " +
                       invoice.period_text);

  const auto amount = [&](const Text& text, const char* label, Cents& cents) -> std::optional<std::string> {
    if (!text) return std::string(quoted(label)) + " : montant absent (saisir 0 s'il n'y en a pas)";
    const AmountResult parsed = parse_amount(*text);
    if (!parsed.cents) {
      if (parsed.reason == "montant vide")
        return std::string(quoted(label)) + " : montant vide (saisir 0 s'il n'y en a pas)";
      return std::string(quoted(label)) + " : " + parsed.reason;
    }
    cents = *parsed.cents;
    return std::nullopt;
  };
  Cents annual_rent = 0, annual_provisions = 0;
  if (auto why = amount(tenant.AnnualRentPreTax, "Loyer base Annuel H.T", annual_rent)) return refuse(*why);
  if (auto why = amount(tenant.ProvisionsForExpenses, "Provisions pour charges", annual_provisions))
    return refuse(*why);

  if (!company.rent_vat_rate)
    return refuse("la société n'a pas de « Taux de TVA des loyers (%) » (Société > Modification donnée)");
  const VatRateResult rate = parse_vat_rate(*company.rent_vat_rate);
  if (!rate.hundredths)
    return refuse("« Taux de TVA des loyers (%) » de la société : " + rate.reason +
                  " (Société > Modification donnée)");
  invoice.vat_rate = *rate.hundredths;

  std::string code = "Code IBAN 1";
  if (!blank(tenant.IbanCode)) {
    const int position = billing_labels::position_of(tenant.IbanCode->c_str(), billing_labels::iban_codes);
    if (position < 0)
      return refuse("« Code IBAN de la banque » : " + quoted(displayable(tenant.IbanCode)) +
                    " n'est ni Code IBAN 1 ni Code IBAN 2");
    code = billing_labels::iban_codes[position];
  }
  const bool second = code == "Code IBAN 2";
  invoice.account.code = code;
  invoice.account.holder = displayable(second ? company.account2_holder : company.account1_holder);
  invoice.account.bank = displayable(second ? company.account2_bank : company.account1_bank);
  invoice.account.iban = iban_grouped(displayable(second ? company.account2_iban : company.account1_iban));
  {
    std::string bic = displayable(second ? company.account2_bic : company.account1_bic);
    for (char& c : bic)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    invoice.account.bic = bic;
  }

  // The year's periods are counted from the one that starts at the review month.
  const int from = ((month - review) % 12 + 12) % 12;
  const int to = from + invoice.period_months;
  // The annual rent in force on a day: the one a later revision replaced,
  // else the record's.
  const auto annual_rent_on = [&](const CalendarDate& day) {
    for (const RentChange& change : rent_changes)
      if (day < change.effective) return change.before;
    return annual_rent;
  };
  Cents provisions = period_share(annual_provisions, from, to);

  invoice.covered_first = begin && *begin > invoice.period_first ? *begin : invoice.period_first;
  invoice.covered_last = end && *end < invoice.period_last ? *end : invoice.period_last;
  invoice.period_days = static_cast<int>(invoice.period_last.day_number() - invoice.period_first.day_number() + 1);
  invoice.covered_days = static_cast<int>(invoice.covered_last.day_number() - invoice.covered_first.day_number() + 1);
  invoice.partial = invoice.covered_days < invoice.period_days;
  const auto covered_share = [&](Cents annual) {
    const Cents share = period_share(annual, from, to);
    return invoice.partial ? round_ratio(share, invoice.covered_days, invoice.period_days) : share;
  };
  if (invoice.partial) provisions = round_ratio(provisions, invoice.covered_days, invoice.period_days);
  // A revision that takes effect inside the days billed parts them.
  std::vector<ProRataPart> rent_parts;
  for (const RentChange& change : rent_changes)
    if (invoice.covered_first < change.effective && change.effective <= invoice.covered_last) {
      rent_parts = split_pro_rata(invoice.covered_first, invoice.covered_last, change.effective,
                                  covered_share(annual_rent_on(invoice.covered_first)),
                                  covered_share(annual_rent_on(change.effective)));
      break;
    }
  if (rent_parts.empty())
    rent_parts.push_back(ProRataPart{invoice.covered_first, invoice.covered_last, invoice.covered_days,
                                     covered_share(annual_rent_on(invoice.covered_first)), false});

  const auto add_line = [&](const std::string& label, Cents pre_tax) {
    InvoiceLine line{label, pre_tax, round_ratio(pre_tax, invoice.vat_rate, 10000)};
    invoice.pre_tax += line.pre_tax;
    invoice.lines.push_back(line);
  };
  const std::string covered = invoice.partial ? "du " + invoice.covered_first.french() + " au " +
                                                    invoice.covered_last.french()
                                              : invoice.period_text;
  if (rent_parts.size() == 1) {
    add_line("Loyer " + covered, rent_parts.front().amount);
  } else {
    for (const ProRataPart& part : rent_parts)
      add_line(std::string(part.new_rent ? "Loyer révisé du " : "Loyer du ") + part.first.french() + " au " +
                   part.last.french() + " (" + std::to_string(part.days) + " jours)",
               part.amount);
  }
  if (annual_provisions > 0) add_line("Provisions pour charges " + covered, provisions);
  // One rate: its VAT is the rate applied to the total before tax, once,
  // halves away from zero (EN 16931, BR-CO-17), not a sum of rounded lines.
  invoice.vat = round_ratio(invoice.pre_tax, invoice.vat_rate, 10000);
  invoice.with_tax = invoice.pre_tax + invoice.vat;
  // Rent is paid in advance, from the first day the lease covers; issued
  // later, it is due the payment term after the issue, never before it.
  invoice.issue_date = issue_date;
  invoice.due_date = invoice.covered_first;
  if (issue_date > invoice.covered_first) {
    const PaymentTermResult term = parse_payment_term(displayable(company.payment_term_days));
    if (!term.days)
      return refuse("« Délai de paiement (jours) » de la société : " + term.reason +
                    " (Société > Modification donnée)");
    invoice.payment_term_days = *term.days;
    invoice.due_date = issue_date.plus_days(*term.days);
  }

  invoice.landlord.name = displayable(company.company_name);
  invoice.landlord.legal_form = displayable(company.legal_form_and_capital);
  {
    // Read with the amount rule when it can be, so that it prints as amounts do.
    const std::string capital = displayable(company.share_capital);
    const AmountResult read = parse_amount(capital);
    invoice.landlord.share_capital = read.cents ? format_amount(*read.cents) : capital;
  }
  invoice.landlord.legal_form_and_capital = invoice.landlord.legal_form;
  if (!invoice.landlord.share_capital.empty())
    invoice.landlord.legal_form_and_capital =
        (invoice.landlord.legal_form.empty() ? std::string("Capital") : invoice.landlord.legal_form + " au capital") +
        " de " + invoice.landlord.share_capital;
  invoice.landlord.address = displayable(company.address);
  invoice.landlord.address_complement = displayable(company.address_complement);
  invoice.landlord.postal_code = displayable(company.postal_code);
  invoice.landlord.city = displayable(company.city);
  invoice.landlord.siret = displayable(company.siret);
  invoice.landlord.vat_number = displayable(company.vat_number);
  invoice.landlord.phone = displayable(company.phone);
  invoice.landlord.email = displayable(company.email);
  {
    // "RCS Lyon 732 829 320": the registry's city and the SIREN, the
    // SIRET's first nine digits.
    const std::string city = displayable(company.rcs_city);
    std::string digits;
    for (char c : invoice.landlord.siret)
      if (c >= '0' && c <= '9') digits += c;
    if (!city.empty()) {
      invoice.landlord.rcs = "RCS " + city;
      if (digits.size() == 14)
        invoice.landlord.rcs += " " + digits.substr(0, 3) + " " + digits.substr(3, 3) + " " + digits.substr(6, 3);
    }
  }
  invoice.vat_on_debits = invoice.vat_rate != 0 && company.vat_on_debits == std::string(CompanyRecord::kChosen);

  invoice.tenant.company = displayable(tenant.CompanyName);
  invoice.tenant.contact = displayable(tenant.ResponsibleName);
  invoice.tenant.address = displayable(tenant.TenantAddress);
  invoice.tenant.address_complement = displayable(tenant.TenantAddressComplement);
  invoice.tenant.postal_code = displayable(tenant.TenantPostalCode);
  if (details) {
    invoice.tenant.city = details->town;
    invoice.tenant.country = details->country;
    invoice.tenant.siren = details->siren;
    invoice.tenant.vat_number = details->vat_number;
  }
  invoice.property_address = displayable(tenant.RentedPropertyAddress);
  // The journal knows the tenant by its account: a rename or a move of the
  // premises is still the same tenant.
  invoice.accounting_code = account_key(tenant);
  invoice.tenant_key = invoice.accounting_code;

  if (invoice.partial)
    invoice.mentions.push_back("Période partielle : le bail couvre " + covered + ", soit " +
                               std::to_string(invoice.covered_days) + " jours sur " +
                               std::to_string(invoice.period_days) +
                               " ; loyer et provisions au prorata de ces jours");
  invoice.mentions.push_back(invoice_mentions::kNature);
  if (invoice.vat_on_debits) invoice.mentions.push_back(invoice_mentions::kVatOnDebits);
  if (invoice.vat_rate == 0) invoice.mentions.push_back(invoice_mentions::kNoVat);
  invoice.mentions.push_back(invoice_mentions::kLatePenalty);
  invoice.mentions.push_back(invoice_mentions::kRecoveryFee);
  invoice.mentions.push_back(invoice_mentions::kNoDiscount);

  InvoiceOutcome result;
  result.kind = InvoiceOutcomeKind::invoiced;
  result.invoice = std::move(invoice);
  return result;
}
