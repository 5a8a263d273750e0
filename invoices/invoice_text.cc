/*
 * Turns an invoice into key-file text and back, and builds journal entries around that text.
 * Writing and reading walk the same visitor templates, so a field listed there has one key for
 * both directions. The fields outside the visitors (partial, payment_term_days, vat_on_debits, the
 * lines and the mentions) are handled by hand in invoice_to_text and invoice_from_text, and the
 * two must be kept in step. Reading fills a local invoice and hands it over only once everything
 * has been read. The number travels beside the text: journal_request puts it in the entry,
 * invoice_from_journal puts it back.
 */
#include "invoices/invoice_text.h"

#include <glib.h>

#include <memory>

namespace {

// Lets the unique_ptr drop the GLib reference on every way out, the early returns of
// invoice_from_text included.
struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

constexpr const char* kGroup = "Facture";
// 1: the page of invoices issued before the landlord's mentions and the
// VAT per rate; 2: today's.
constexpr int kFormat = Invoice::kPageForm;

// Every text of an invoice once, by key: writing and reading share it.
template <typename I, typename F>
void each_text(I& invoice, F&& visit) {
  // Reading requires each of these keys: if one is absent, the whole invoice is refused. A text
  // added later therefore belongs in each_later_text, or the entries already in the journal would
  // stop being readable. `I` is deduced as const Invoice when writing and as Invoice when reading,
  // which is how one list serves both.
  visit("period_text", invoice.period_text);
  visit("landlord_name", invoice.landlord.name);
  visit("landlord_legal_form_and_capital", invoice.landlord.legal_form_and_capital);
  visit("landlord_address", invoice.landlord.address);
  visit("landlord_address_complement", invoice.landlord.address_complement);
  visit("landlord_postal_code", invoice.landlord.postal_code);
  visit("landlord_city", invoice.landlord.city);
  visit("landlord_siret", invoice.landlord.siret);
  visit("landlord_vat_number", invoice.landlord.vat_number);
  visit("landlord_phone", invoice.landlord.phone);
  visit("landlord_email", invoice.landlord.email);
  visit("tenant_company", invoice.tenant.company);
  visit("tenant_contact", invoice.tenant.contact);
  visit("tenant_address", invoice.tenant.address);
  visit("tenant_address_complement", invoice.tenant.address_complement);
  visit("tenant_postal_code", invoice.tenant.postal_code);
  visit("property_address", invoice.property_address);
  visit("accounting_code", invoice.accounting_code);
  visit("tenant_key", invoice.tenant_key);
  visit("account_code", invoice.account.code);
  visit("account_holder", invoice.account.holder);
  visit("account_bank", invoice.account.bank);
  visit("account_iban", invoice.account.iban);
  visit("account_bic", invoice.account.bic);
}

// Texts that invoices issued before they existed do not hold: read as empty.
template <typename I, typename F>
void each_later_text(I& invoice, F&& visit) {
  // The reader asks whether the key exists before taking it, so an absent one leaves the field as
  // a new Invoice has it. A key that is present but malformed still refuses the invoice.
  visit("landlord_legal_form", invoice.landlord.legal_form);
  visit("landlord_share_capital", invoice.landlord.share_capital);
  visit("landlord_rcs", invoice.landlord.rcs);
  visit("tenant_city", invoice.tenant.city);
  visit("tenant_country", invoice.tenant.country);
  visit("tenant_siren", invoice.tenant.siren);
  visit("tenant_vat_number", invoice.tenant.vat_number);
  visit("credited_number", invoice.credited_number);
  visit("credited_date", invoice.credited_date);
  visit("credit_reason", invoice.credit_reason);
}

// Dates are stored as the text of iso() and must come back through CalendarDate::from_iso; one
// that does not parse refuses the invoice.
template <typename I, typename F>
void each_date(I& invoice, F&& visit) {
  visit("issue_date", invoice.issue_date);
  visit("period_first", invoice.period_first);
  visit("period_last", invoice.period_last);
  visit("covered_first", invoice.covered_first);
  visit("covered_last", invoice.covered_last);
  visit("due_date", invoice.due_date);
}

// Plain integers, each required on reading.
template <typename I, typename F>
void each_number(I& invoice, F&& visit) {
  visit("period_months", invoice.period_months);
  visit("covered_days", invoice.covered_days);
  visit("period_days", invoice.period_days);
  visit("vat_rate", invoice.vat_rate);
}

// Amounts go through the 64-bit calls of the key file, unlike the plain integers above, so that
// they are not narrowed to an int.
template <typename I, typename F>
void each_amount(I& invoice, F&& visit) {
  visit("pre_tax", invoice.pre_tax);
  visit("vat", invoice.vat);
  visit("with_tax", invoice.with_tax);
}

// Leading and trailing spaces and every control character survive the
// key file exactly through its own escapes.
void set_text(GKeyFile* file, const char* group, const char* key, const std::string& value) {
  g_key_file_set_string(file, group, key, value.c_str());
}

}  // namespace

std::string invoice_to_text(const Invoice& invoice) {
  KeyFile file(g_key_file_new());
  GKeyFile* f = file.get();
  // The invoice's own page form is written, not kFormat: an invoice read back as format 1 and
  // written again stays in format 1.
  g_key_file_set_integer(f, kGroup, "format", invoice.page_form);
  each_text(invoice, [&](const char* key, const std::string& v) { set_text(f, kGroup, key, v); });
  each_later_text(invoice, [&](const char* key, const std::string& v) { set_text(f, kGroup, key, v); });
  each_date(invoice, [&](const char* key, const CalendarDate& d) { set_text(f, kGroup, key, d.iso()); });
  each_number(invoice, [&](const char* key, int v) { g_key_file_set_integer(f, kGroup, key, v); });
  each_amount(invoice, [&](const char* key, Cents v) { g_key_file_set_int64(f, kGroup, key, v); });
  g_key_file_set_boolean(f, kGroup, "partial", invoice.partial);
  g_key_file_set_integer(f, kGroup, "payment_term_days", invoice.payment_term_days);
  g_key_file_set_boolean(f, kGroup, "vat_on_debits", invoice.vat_on_debits);
  // The reader relies on this count to know which groups to ask for. Groups are numbered from 1:
  // two lines give "lines" = 2 with the groups "Ligne 1" and "Ligne 2". The mentions follow the
  // same scheme, as numbered keys of a single group.
  g_key_file_set_integer(f, kGroup, "lines", static_cast<int>(invoice.lines.size()));
  for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
    const std::string group = "Ligne " + std::to_string(i + 1);
    set_text(f, group.c_str(), "label", invoice.lines[i].label);
    g_key_file_set_int64(f, group.c_str(), "pre_tax", invoice.lines[i].pre_tax);
    g_key_file_set_int64(f, group.c_str(), "vat", invoice.lines[i].vat);
  }
  g_key_file_set_integer(f, kGroup, "mentions", static_cast<int>(invoice.mentions.size()));
  for (std::size_t i = 0; i < invoice.mentions.size(); ++i)
    set_text(f, "Mentions", ("mention_" + std::to_string(i + 1)).c_str(), invoice.mentions[i]);
  gsize length = 0;
  // GLib returns a buffer that the caller owns: it is copied with its length, then released with
  // g_free.
  gchar* data = g_key_file_to_data(f, &length, nullptr);
  std::string text(data, length);
  g_free(data);
  return text;
}

bool invoice_from_text(const std::string& text, Invoice& invoice, std::string& error) {
  KeyFile file(g_key_file_new());
  GKeyFile* f = file.get();
  GError* failure = nullptr;
  // `ok` and `failure` are shared by all the lambdas below. Only the first failure sets `error`;
  // later ones leave its message alone, so the reason given is the one closest to the cause.
  bool ok = true;
  const auto fail = [&](const std::string& what) {
    if (ok) error = "facture illisible dans le journal : " + what;
    ok = false;
  };
  // Must follow each GLib getter that is given `failure`: GLib expects the error pointer to be
  // null at the next call, hence the clearing. True when there was an error.
  const auto take_error = [&](const char* key) {
    if (failure) {
      fail(std::string(key) + " (" + failure->message + ")");
      g_clear_error(&failure);
      return true;
    }
    return false;
  };
  if (!g_key_file_load_from_data(f, text.data(), text.size(), G_KEY_FILE_NONE, &failure)) {
    take_error("contenu");
    return false;
  }
  // The format is settled before any other key is read, because it tells whether the rest can be
  // understood. With kFormat at 2, formats 1 and 2 pass, while 0 and 3 are refused.
  const int format = g_key_file_get_integer(f, kGroup, "format", &failure);
  if (take_error("format")) return false;
  if (format < 1 || format > kFormat) {
    fail("format " + std::to_string(format) + " inconnu");
    return false;
  }
  Invoice read;
  read.page_form = format;
  const auto get_text = [&](const char* group, const char* key, std::string& v) {
    gchar* value = g_key_file_get_string(f, group, key, &failure);
    // On an error GLib returns a null pointer, and building a std::string from it would be
    // undefined; `v` is then left as it was.
    if (take_error(key)) return;
    v = value;
    g_free(value);
  };
  each_text(read, [&](const char* key, std::string& v) { get_text(kGroup, key, v); });
  each_later_text(read, [&](const char* key, std::string& v) {
    if (g_key_file_has_key(f, kGroup, key, nullptr)) get_text(kGroup, key, v);
  });
  each_date(read, [&](const char* key, CalendarDate& d) {
    std::string iso;
    get_text(kGroup, key, iso);
    // After a failure `iso` may be empty, and there is nothing worth parsing.
    if (!ok) return;
    if (auto date = CalendarDate::from_iso(iso)) d = *date;
    else fail(std::string(key) + " n'est pas une date");
  });
  // Reading goes on after a failure: GLib gives 0 for what it cannot read, which does no harm
  // since `read` is dropped at the end when `ok` is false.
  each_number(read, [&](const char* key, int& v) {
    v = g_key_file_get_integer(f, kGroup, key, &failure);
    take_error(key);
  });
  each_amount(read, [&](const char* key, Cents& v) {
    v = g_key_file_get_int64(f, kGroup, key, &failure);
    take_error(key);
  });
  read.partial = g_key_file_get_boolean(f, kGroup, "partial", &failure);
  take_error("partial");
  // Optional in the stored text, as is "vat_on_debits" below: when the key is absent, the default
  // of a new Invoice stands.
  if (g_key_file_has_key(f, kGroup, "payment_term_days", nullptr)) {
    read.payment_term_days = g_key_file_get_integer(f, kGroup, "payment_term_days", &failure);
    take_error("payment_term_days");
  }
  if (g_key_file_has_key(f, kGroup, "vat_on_debits", nullptr)) {
    read.vat_on_debits = g_key_file_get_boolean(f, kGroup, "vat_on_debits", &failure);
    take_error("vat_on_debits");
  }
  // A page holds a few lines and mentions; more is not a journal's text.
  constexpr int kMaxItems = 100;
  const int lines = g_key_file_get_integer(f, kGroup, "lines", &failure);
  take_error("lines");
  // A negative count has to be refused here, since the loop would simply not run and the invoice
  // would pass as one without lines.
  if (ok && (lines < 0 || lines > kMaxItems)) fail("nombre de lignes " + std::to_string(lines));
  // Testing `ok` ends the loop at the first bad group. With "lines" = 3 and no group "Ligne 2",
  // the turn for i = 1 fails and "Ligne 3" is never asked for.
  for (int i = 0; ok && i < lines; ++i) {
    const std::string group = "Ligne " + std::to_string(i + 1);
    InvoiceLine line;
    get_text(group.c_str(), "label", line.label);
    line.pre_tax = g_key_file_get_int64(f, group.c_str(), "pre_tax", &failure);
    take_error("pre_tax");
    line.vat = g_key_file_get_int64(f, group.c_str(), "vat", &failure);
    take_error("vat");
    read.lines.push_back(line);
  }
  const int mentions = g_key_file_get_integer(f, kGroup, "mentions", &failure);
  take_error("mentions");
  if (ok && (mentions < 0 || mentions > kMaxItems)) fail("nombre de mentions " + std::to_string(mentions));
  for (int i = 0; ok && i < mentions; ++i) {
    std::string mention;
    get_text("Mentions", ("mention_" + std::to_string(i + 1)).c_str(), mention);
    read.mentions.push_back(mention);
  }
  if (!ok) return false;
  // The first write to the caller's invoice: after any failure above, it still holds what it held
  // before the call.
  invoice = std::move(read);
  return true;
}

JournalEntry journal_request(const Invoice& invoice) {
  JournalEntry entry;
  // Without a number, the entry's number, year and sequence keep the defaults of JournalEntry.
  if (invoice.number) {
    entry.number = *invoice.number;
    parse_invoice_number(entry.number, entry.year, entry.sequence);
  }
  entry.issue_date = invoice.issue_date.iso();
  entry.tenant_key = invoice.tenant_key;
  entry.period_year = invoice.period_first.year;
  entry.period_month = invoice.period_first.month;
  entry.accounting_code = invoice.accounting_code;
  entry.company_name = invoice.tenant.company;
  entry.period_text = invoice.period_text;
  entry.pre_tax_cents = invoice.pre_tax;
  entry.vat_cents = invoice.vat;
  entry.with_tax_cents = invoice.with_tax;
  entry.credited_number = invoice.credited_number;
  entry.reason = invoice.credit_reason;
  // The rule prints the rent first; what follows is the provisions.
  for (std::size_t i = 0; i < invoice.lines.size(); ++i)
    (i == 0 ? entry.rent_cents : entry.provisions_cents) += invoice.lines[i].pre_tax;
  entry.due_date = invoice.due_date.iso();
  // An invoice that credits another one leaves both days at their defaults. Otherwise they are the
  // days actually billed: for a January to March period covered only from 15 January, `partial` is
  // set and first_day is 15 January, while period_month above still says 1.
  if (invoice.credited_number.empty()) {
    entry.first_day = (invoice.partial ? invoice.covered_first : invoice.period_first).iso();
    entry.last_day = (invoice.partial ? invoice.covered_last : invoice.period_last).iso();
  }
  // The content is thus the same text before and after numbering; entry.number alone carries the
  // number.
  Invoice unnumbered = invoice;
  unnumbered.number.reset();
  entry.content = invoice_to_text(unnumbered);
  return entry;
}

bool invoice_from_journal(const JournalEntry& entry, Invoice& invoice, std::string& error) {
  Invoice read;
  if (!invoice_from_text(entry.content, read, error)) return false;
  // Readable content is not enough: an entry without a number is refused, so an invoice obtained
  // here has one. `invoice` is assigned only after both checks.
  if (entry.number.empty()) {
    error = "facture du journal sans numéro";
    return false;
  }
  read.number = entry.number;
  invoice = std::move(read);
  return true;
}
