/*
 * Carries a month's collections from the register to the bank's file and back into the register as
 * marks. load() must come first, since write() works on the batch it stored and does not read the
 * invoices again. write() makes its checks before touching anything, then prepares the file, marks
 * the invoices and commits the file, in that order. A failed commit is followed by a return
 * recorded for each invoice just marked.
 */
#include "bank/collection_desk.h"

#include "bank/pain008_message.h"
#include "invoices/atomic_file.h"
#include "payments/account_records.h"
#include "payments/payment_input.h"
#include "shell/save_destination.h"

#include <glib.h>

bool CollectionDesk::load(int year, int month, std::string& error) {
  // Emptied before the reads, so a failed load leaves no batch of an earlier month for write() to
  // use.
  month_batch = CollectionBatch{};
  std::vector<JournalEntry> entries;
  std::vector<TenantDetails> details;
  std::vector<DirectDebit> asked;
  std::optional<AccountBook> book;
  // The list is built before the loop starts: the four reads all run, in this order, and the first
  // failure is the one reported. `book` is dereferenced only once they have all succeeded.
  for (RegisterResult read : {tenant_register.read_journal_period(year, month, entries),
                              tenant_register.read_every_details(details),
                              tenant_register.read_direct_debits(asked), read_account_book(tenant_register, book)})
    if (!read.done()) {
      error = read.reason;
      return false;
    }
  month_batch = collect_month(entries, *book, details, asked);
  return true;
}

CalendarDate CollectionDesk::first_offered_date(int year, int month, const CalendarDate& today) {
  const CalendarDate first{year, month, 1};
  const CalendarDate tomorrow = today.plus_days(1);
  // With today 10 March, March offers 11 March and April offers 1 April.
  return first < tomorrow ? tomorrow : first;
}

std::string CollectionDesk::new_message_id(std::string& created) {
  GDateTime* now = g_date_time_new_now_local();
  gchar* stamp = g_date_time_format(now, "%Y%m%d%H%M%S");
  gchar* iso = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S");
  char micro[8];
  // Six digits, padded with zeros, and the final null fit in the eight bytes; the whole id is 21
  // characters long.
  g_snprintf(micro, sizeof micro, "%06d", g_date_time_get_microsecond(now));
  const std::string id = std::string("V") + stamp + micro;
  created = iso;
  g_free(stamp);
  g_free(iso);
  g_date_time_unref(now);
  return id;
}

CollectionDesk::Written CollectionDesk::write(const std::string& chosen, const std::string& collection_date,
                                              const CalendarDate& today, const std::string& message_id,
                                              const std::string& created) {
  Written written;
  auto refuse = [&](std::string why) {
    written.refusal = std::move(why);
    return written;
  };
  CompanyFields fields;
  bool exists = false;
  if (RegisterResult read = tenant_register.read_company(fields, exists); !read.done()) return refuse(read.reason);
  Creditor creditor;
  if (auto problem = creditor_of(CompanyRecord::from_fields(fields), creditor))
    return refuse(*problem + " (Société > Modification donnée)");
  if (month_batch.items.empty()) return refuse("aucune facture à prélever pour ce mois");
  std::string why;
  const std::optional<CalendarDate> date = read_payment_date(collection_date, why);
  if (!date) return refuse("« Date de prélèvement » : " + why);
  // The collection day must come strictly after today, even if it was typed by hand.
  if (*date <= today) return refuse("« Date de prélèvement » : au plus tôt le " + today.plus_days(1).french());
  const SaveDestination destination(chosen, ".xml", tenant_register.register_file());
  if (destination.refusal()) return refuse(*destination.refusal());

  std::vector<DirectDebit> debits;
  for (const CollectionItem& item : month_batch.items) {
    // The batch keeps its own copy unchanged; the message id and both dates are set on the copies
    // that go to the register.
    DirectDebit debit = item.debit;
    debit.message_id = message_id;
    debit.collection_date = *date;
    debit.requested = today;
    debits.push_back(std::move(debit));
  }
  const std::string xml = pain008_message(month_batch.items, creditor, message_id, created, *date);
  // Whole or not at all, and only once the invoices are marked: a file of
  // invoices not marked would let them be collected twice.
  AtomicFile file(destination.path(), 0600);
  // A failure here comes before the register is touched, so there is nothing to undo.
  if (!file.ok() || !file.write(xml.data(), xml.size()))
    return refuse("le fichier n'a pas pu être écrit : " + file.error());
  if (RegisterResult marked = tenant_register.record_direct_debits(debits); !marked.done())
    return refuse(marked.reason + " ; aucun fichier n'a été écrit");
  if (!file.commit()) {
    // The marks are already in the register at this point; each is answered by a return dated
    // today, without which the invoices would stay asked for though no file exists.
    for (const DirectDebit& debit : debits)
      tenant_register.record_debit_return(debit.invoice_number, today, "fichier non écrit", std::nullopt);
    return refuse("le fichier n'a pas pu être écrit : " + file.error() + " ; rien n'est demandé à la banque");
  }
  written.path = destination.path();
  return written;
}
