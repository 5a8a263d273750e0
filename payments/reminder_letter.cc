#include "payments/reminder_letter.h"

#include "billing/display_text.h"
#include "invoices/company_checks.h"
#include "invoices/invoice_pdf.h"
#include "invoices/invoice_rule.h"
#include "invoices/invoice_text.h"
#include "invoices/letter_page.h"

#include <algorithm>
#include <map>

using namespace invoice_page;

namespace {

// The company's account that `code` names now; the one the invoice printed
// when the company holds none there any more.
InvoiceAccount account_now(const CompanyRecord& company, const InvoiceAccount& printed) {
  const bool second = printed.code == "Code IBAN 2";
  const Text& iban = second ? company.account2_iban : company.account1_iban;
  if (!iban || iban->find_first_not_of(" ") == std::string::npos) return printed;
  InvoiceAccount now;
  now.code = second ? "Code IBAN 2" : "Code IBAN 1";
  now.holder = displayable(second ? company.account2_holder : company.account1_holder);
  now.bank = displayable(second ? company.account2_bank : company.account1_bank);
  now.iban = iban_grouped(*iban);
  now.bic = displayable(second ? company.account2_bic : company.account1_bic);
  return now;
}

int step_rank(const std::string& step) {
  for (int sent = 0; sent < 3; ++sent)
    if (step == AccountBook::next_reminder_step(sent)) return sent;
  return 0;
}

std::string body_of(int rank, Cents total) {
  switch (rank) {
    case 0:
      return "Sauf erreur de notre part, les factures ci-dessous restent impayées à ce jour, "
             "leur échéance étant passée. Nous vous remercions de bien vouloir en régler le "
             "montant dans les meilleurs délais.";
    case 1:
      return "Malgré notre précédente relance, les factures ci-dessous restent impayées à ce "
             "jour. Nous vous demandons de bien vouloir en régler le montant sous huit jours.";
    default:
      return "Malgré nos relances, les factures ci-dessous restent impayées. Par la présente, "
             "nous vous mettons en demeure de nous régler la somme de " + format_amount(total) +
             " sous huit jours à compter de la réception de ce courrier. À défaut, nous "
             "engagerons les démarches nécessaires à son recouvrement.";
  }
}

}  // namespace

Cents ReminderLetter::total_open() const {
  Cents total = 0;
  for (const ReminderLetterLine& line : invoices) total += line.open;
  return total;
}

std::string reminder_letters_name(const CalendarDate& date) { return "Relances-" + date.iso() + ".pdf"; }

RegisterResult make_reminder_letters(TenantRegister& tenant_register, const std::vector<ReminderLine>& chosen,
                                     const CalendarDate& date, std::vector<ReminderLetter>& letters) {
  letters.clear();
  CompanyFields fields;
  bool exists = false;
  if (RegisterResult read = tenant_register.read_company(fields, exists); !read.done()) return read;
  const CompanyRecord company = CompanyRecord::from_fields(fields);
  std::vector<JournalEntry> journal;
  if (RegisterResult read = tenant_register.read_whole_journal(journal); !read.done()) return read;
  std::map<std::string, const JournalEntry*> by_number;
  for (const JournalEntry& entry : journal) by_number[entry.number] = &entry;

  std::vector<ReminderLetter> made;
  std::map<std::string, std::size_t> letter_of;
  std::map<std::size_t, std::string> latest_issue;  // of the invoice the letter's address comes from
  for (const ReminderLine& line : chosen) {
    const auto found = by_number.find(line.invoice_number);
    Invoice invoice;
    std::string error;
    if (found == by_number.end())
      return RegisterResult::with(RegisterOutcome::failed,
                                  "la facture n° " + line.invoice_number + " n'est plus dans le registre");
    if (!invoice_from_journal(*found->second, invoice, error))
      return RegisterResult::with(RegisterOutcome::failed,
                                  "la facture n° " + line.invoice_number + " ne peut être lue : " + error);
    auto [at, fresh] = letter_of.emplace(line.code, made.size());
    if (fresh) {
      ReminderLetter letter;
      letter.landlord = letter_landlord(company);
      letter.accounting_code = line.code;
      letter.date = date;
      made.push_back(std::move(letter));
    }
    ReminderLetter& letter = made[at->second];
    if (fresh || invoice.issue_date.iso() > latest_issue[at->second]) {
      latest_issue[at->second] = invoice.issue_date.iso();
      letter.tenant = invoice.tenant;
      letter.account = account_now(company, invoice.account);
      // The penalties and the fee as the invoice states them.
      letter.mentions.clear();
      for (const std::string& mention : invoice.mentions)
        if (mention == invoice_mentions::kLatePenalty || mention == invoice_mentions::kRecoveryFee)
          letter.mentions.push_back(mention);
    }
    if (step_rank(line.next_step) >= step_rank(letter.step) || letter.step.empty()) letter.step = line.next_step;
    letter.invoices.push_back(
        ReminderLetterLine{line.invoice_number, line.due_date, line.amount, line.open, line.days_late});
  }
  for (ReminderLetter& letter : made) {
    if (letter.mentions.empty())
      letter.mentions = {invoice_mentions::kLatePenalty, invoice_mentions::kRecoveryFee};
    std::sort(letter.invoices.begin(), letter.invoices.end(),
              [](const ReminderLetterLine& a, const ReminderLetterLine& b) { return a.due_date < b.due_date; });
  }
  letters = std::move(made);
  return RegisterResult{};
}

Model reminder_letter_model(const ReminderLetter& letter) {
  const double W = kContentWidth;
  const int rank = step_rank(letter.step);
  Model model;

  const InvoiceLandlord& l = letter.landlord;
  model.blocks.push_back(letter_head(l, letter.date));
  const InvoiceTenant& t = letter.tenant;
  model.blocks.push_back(
      addressee(t.company, {t.contact, t.address, t.address_complement, joined(t.postal_code, t.city)}));

  const std::string subject = rank >= 2 ? "Objet : mise en demeure de payer"
                                        : "Objet : " + letter.step + ", factures impayées";
  std::vector<Run> object = {run(subject, 11, true)};
  if (rank >= 2) object.push_back(run("Lettre recommandée avec accusé de réception", 9.5));
  if (!letter.accounting_code.empty()) object.push_back(run("Code Comptable : " + letter.accounting_code, 9));
  model.blocks.push_back(paragraph(std::move(object), 26));
  model.blocks.push_back(paragraph({run("Madame, Monsieur,", 10)}, 18));
  model.blocks.push_back(paragraph({run(body_of(rank, letter.total_open()), 10)}, 10));

  // The invoices, one row each, as the invoice lays out its lines.
  const double columns[] = {0, 0.22 * W, 0.42 * W, 0.62 * W, 0.82 * W};
  const double widths[] = {0.22 * W, 0.2 * W, 0.2 * W, 0.2 * W, 0.18 * W};
  const auto row = [&](const std::vector<std::string>& texts, bool bold, bool rule_above, bool rule_below,
                       double space) {
    Block b;
    b.space_before = space;
    b.rule_above = rule_above;
    b.rule_below = rule_below;
    for (std::size_t i = 0; i < texts.size(); ++i)
      b.cells.push_back(Cell{columns[i], widths[i],
                             {Run{texts[i], 9, bold, i < 2 ? Align::left : Align::right, 0, i >= 2}}});
    model.blocks.push_back(b);
  };
  row({"Facture", "Échéance", "Montant TTC", "Reste dû", "Retard (jours)"}, true, true, true, 14);
  for (const ReminderLetterLine& line : letter.invoices)
    row({line.number, line.due_date.french(), format_amount(line.amount), format_amount(line.open),
         std::to_string(line.days_late)},
        false, false, false, 3);
  row({"Total restant dû", "", "", format_amount(letter.total_open()), ""}, true, true, false, 4);

  std::vector<Run> terms;
  for (const std::string& mention : letter.mentions) terms.push_back(run(mention, 9));
  model.blocks.push_back(paragraph(std::move(terms), 14));

  const InvoiceAccount& a = letter.account;
  std::vector<Run> pay = {run("À régler par virement sur le compte :", 9.5, true)};
  if (!a.holder.empty()) pay.push_back(run("Titulaire : " + a.holder, 9));
  if (!a.bank.empty()) pay.push_back(run("Banque : " + a.bank, 9));
  if (!a.iban.empty()) pay.push_back(run("IBAN : " + a.iban, 9));
  if (!a.bic.empty()) pay.push_back(run("BIC : " + a.bic, 9));
  model.blocks.push_back(paragraph(std::move(pay), 12));

  model.blocks.push_back(
      paragraph({run("Si votre règlement nous est parvenu entre-temps, nous vous prions de ne pas tenir "
                     "compte de ce courrier. Nous vous prions d'agréer, Madame, Monsieur, l'expression de "
                     "nos salutations distinguées.",
                     10)},
                16));
  model.blocks.push_back(signature(l.name, 18));
  return model;
}

bool write_reminder_letters_pdf(const std::string& path, const std::vector<ReminderLetter>& letters,
                                std::string& error) {
  return write_pages_pdf(
      path, letters.size(), [&](std::size_t i) { return reminder_letter_model(letters[i]); }, "aucune lettre",
      error);
}
