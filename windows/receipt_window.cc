/*
 * Shows the rent receipt of one paid or partly paid invoice of a tenant, and saves it as PDF or
 * prints it. show_for reads the journal and the account and lists the invoices; on_invoice_chosen
 * turns the chosen one into the receipt in `shown`, which the preview, the save and the print all
 * start from. Saving and printing go on after their methods return, so each works on its own copy
 * and another invoice can be chosen meanwhile.
 */
#include "windows/receipt_window.h"

#include "windows/pdf_destination.h"

#include "invoices/invoice_page.h"
#include "payments/account_records.h"
#include "shell/save_destination.h"
#include "shell/screen_fit.h"

#include <glibmm/miscutils.h>
#include <gtkmm/printoperation.h>

#include <algorithm>
#include <cmath>

ReceiptWindow::ReceiptWindow()
    : button_save("Enregistrer en PDF…"), button_print("Imprimer…"), button_close("Fermer") {
  set_title("Quittance");
  fit_default_size(*this, 520, 720);
  hide_on_delete();
  // Where the first save dialog opens; each accepted save then moves it.
  last_folder = Glib::get_home_dir();
  label_state.set_xalign(0);
  label_state.set_line_wrap(true);
  page_view.set_vexpand(true);
  page_view.signal_draw().connect(sigc::mem_fun(*this, &ReceiptWindow::on_draw_page));
  buttons.pack_start(button_save, Gtk::PACK_SHRINK);
  buttons.pack_start(button_print, Gtk::PACK_SHRINK);
  buttons.pack_end(button_close, Gtk::PACK_SHRINK);
  layout.set_border_width(10);
  layout.pack_start(combo_invoice, Gtk::PACK_SHRINK);
  layout.pack_start(label_state, Gtk::PACK_SHRINK);
  layout.pack_start(page_view, Gtk::PACK_EXPAND_WIDGET);
  layout.pack_start(job_row, Gtk::PACK_SHRINK);
  layout.pack_start(buttons, Gtk::PACK_SHRINK);
  add(layout);
  layout.show_all();
  combo_invoice.signal_changed().connect(sigc::mem_fun(*this, &ReceiptWindow::on_invoice_chosen));
  button_save.signal_clicked().connect(sigc::mem_fun(*this, &ReceiptWindow::on_save_clicked));
  button_print.signal_clicked().connect(sigc::mem_fun(*this, &ReceiptWindow::on_print_clicked));
  button_close.signal_clicked().connect([this] { hide(); });
  // Closed while the receipt is written: no file.
  signal_hide().connect([this] { job_row.cancel(); });
}

// `known` spares reading the account book when the caller already has the account; the journal is
// read either way. When a read fails the window is left empty and is not presented.
void ReceiptWindow::show_for(const std::string& code, const TenantAccount* known) {
  TenantRegister* shared = reachable_register("Quittance");
  if (!shared) return;
  tenant_code = code;
  // Emptied before the combo, because remove_all can fire on_invoice_chosen, which must not find
  // the previous tenant's entries.
  entries.clear();
  account.reset();
  shown.reset();
  combo_invoice.remove_all();
  std::vector<JournalEntry> journal;
  RegisterResult read = shared->read_whole_journal(journal);
  std::optional<AccountBook> book;
  if (read.done() && !known) read = read_account_book(*shared, book);
  if (!read.done()) {
    // The lambda passes only the code: `known` belongs to the caller and may be gone by then, so
    // the account is read afresh.
    report_failure("Les paiements n'ont pas pu être lus.", read, [this, code] { show_for(code); });
    return;
  }
  // Kept as a copy, since `book` ends with this method and on_invoice_chosen needs the account
  // later.
  account = known ? *known : book->account(code);
  const AccountState state = account->state();
  // Backwards, so the last journal entry comes first in the combo. Invoices with nothing paid are
  // passed over. An entry and its combo row are added together, so row n is entries[n].
  for (auto entry = journal.rbegin(); entry != journal.rend(); ++entry) {
    if (entry->accounting_code != code) continue;
    const InvoiceBalance* balance = state.invoice(entry->number);
    if (!balance || balance->paid <= 0) continue;
    entries.push_back(*entry);
    combo_invoice.append(entry->number + " — " + entry->period_text + " — " +
                         (balance->open() <= 0 ? "payée" : "payée en partie, reste " + format_amount(balance->open())));
  }
  if (entries.empty())
    label_state.set_text(code.empty() ? "Choisissez un locataire dans la liste."
                                      : "Aucun paiement n'a encore été porté sur une facture de ce locataire.");
  combo_invoice.set_active(entries.empty() ? -1 : 0);
  // Called outright, because set_active(-1) on a combo with no active row fires no signal and the
  // buttons would keep their old state. With no row it leaves the text set above alone.
  on_invoice_chosen();
  present();
}

void ReceiptWindow::on_invoice_chosen() {
  // Reset first, so that when no receipt can be made the old one does not stay on the page; the
  // label then gives the reason.
  shown.reset();
  const int active = combo_invoice.get_active_row_number();
  if (active >= 0 && account && static_cast<std::size_t>(active) < entries.size()) {
    std::string error;
    shown = make_rent_receipt(*account, entries[static_cast<std::size_t>(active)], today(), error);
    label_state.set_text(shown ? std::string(shown->title()) : error);
  }
  // Saving also waits for a running save to end; printing does not depend on it.
  button_save.set_sensitive(shown.has_value() && !job_row.running());
  button_print.set_sensitive(shown.has_value());
  page_view.queue_draw();
}

bool ReceiptWindow::on_draw_page(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = page_view.get_allocated_width();
  const double height = page_view.get_allocated_height();
  cr->set_source_rgb(0.82, 0.82, 0.82);
  cr->paint();
  if (!shown) return true;
  constexpr double kMargin = 10;
  // The smaller ratio lets the whole page fit inside the margins. A view 520 wide leaves 520 - 2 *
  // 10 = 500 for the page, so the scale is 500 / kWidth unless the height asks for less.
  const double scale = std::min((width - 2 * kMargin) / invoice_page::kWidth,
                                (height - 2 * kMargin) / invoice_page::kHeight);
  // A view of 20 or less in either direction has no room left inside the margins, so only the grey
  // is painted.
  if (scale <= 0) return true;
  cr->save();
  // Centred, and rounded down to whole units so that the page's edges stay sharp.
  cr->translate(std::floor((width - invoice_page::kWidth * scale) / 2),
                std::floor((height - invoice_page::kHeight * scale) / 2));
  cr->set_source_rgb(1, 1, 1);
  cr->rectangle(0, 0, invoice_page::kWidth * scale, invoice_page::kHeight * scale);
  cr->fill();
  InvoicePainter painter(cr->cobj());
  // The painter is given the scale and the context itself is not scaled, which is why the white
  // rectangle multiplies its own size.
  painter.draw(rent_receipt_model(*shown), scale);
  cr->restore();
  return true;
}

// True means that the writing has started, not that the file exists; the end is told by the
// handler given to start_pdf.
bool ReceiptWindow::save_pdf(const std::string& chosen) {
  if (!shown || !tenant_register || job_row.running()) return false;
  const SaveDestination to(chosen, ".pdf", tenant_register->register_file());
  if (to.refusal()) {
    store_failure_dialog.report("La quittance n'a pas été enregistrée.", *to.refusal());
    return false;
  }
  // The receipt as shown now: choosing another meanwhile changes nothing.
  auto receipt = std::make_shared<const RentReceipt>(*shown);
  // Shared between the job and the end handler, which reads the path, the error and whether the
  // file was written.
  auto pdf = std::make_shared<PdfPages>();
  pdf->path = to.path();
  pdf->count = 1;
  // Captures the receipt and not the window, so drawing does not depend on what is shown by then.
  pdf->page = [receipt](std::size_t) { return rent_receipt_model(*receipt); };
  pdf->none = "aucune quittance";
  const bool started = job_row.start_pdf(std::string("Écriture : ") + receipt->title(), pdf,
                                         [this, pdf, receipt](bool cancelled) {
                                           // Only if a receipt is shown at that moment, which may
                                           // not be the one just written.
                                           button_save.set_sensitive(shown.has_value());
                                           if (cancelled) {
                                             label_state.set_text(std::string(receipt->title()) +
                                                                  " : enregistrement annulé, aucun fichier écrit.");
                                             g_print("Enregistrement annulé : %s, %s, aucun fichier écrit\n",
                                                     receipt->title(), pdf->path.c_str());
                                             return;
                                           }
                                           if (!pdf->written) {
                                             store_failure_dialog.report("La quittance n'a pas été enregistrée.",
                                                                         pdf->error);
                                             return;
                                           }
                                           g_print("%s enregistré : %s\n", receipt->title(), pdf->path.c_str());
                                         });
  if (!started) {
    store_failure_dialog.report("La quittance n'a pas été enregistrée.", pdf->error);
    return false;
  }
  // Off until the end handler restores it; if another invoice is chosen meanwhile,
  // on_invoice_chosen keeps it off through job_row.running().
  button_save.set_sensitive(false);
  return true;
}

void ReceiptWindow::on_save_clicked() {
  if (!shown) return;
  // The dialog does not block, so save_pdf checks again, once the path is known, that a receipt is
  // shown and no save is running.
  ask_pdf_destination(*this, file_dialog, std::string(shown->title()) + " en PDF",
                      rent_receipt_file_name(*shown), last_folder, store_failure_dialog,
                      [this](const std::string& path) { save_pdf(path); });
}

void ReceiptWindow::on_print_clicked() {
  if (!shown) return;
  auto operation = Gtk::PrintOperation::create();
  operation->set_job_name(rent_receipt_file_name(*shown));
  operation->set_unit(Gtk::UNIT_POINTS);
  // With the full page the origin is the corner of the paper, not of the printable area. Together
  // with points as the unit, this lets the page be drawn at scale 1.0.
  operation->set_use_full_page(true);
  auto setup = Gtk::PageSetup::create();
  setup->set_paper_size(Gtk::PaperSize(Gtk::PAPER_NAME_A4));
  operation->set_default_page_setup(setup);
  operation->set_n_pages(1);
  operation->set_allow_async(true);
  // The page as it stands when printing starts, drawn as the PDF is.
  const invoice_page::Model model = rent_receipt_model(*shown);
  // The model is captured by value, because the pages may be drawn after this method has returned.
  operation->signal_draw_page().connect([model](const Glib::RefPtr<Gtk::PrintContext>& context, int) {
    InvoicePainter painter(context->get_cairo_context()->cobj());
    painter.draw(model, 1.0);
  });
  // An asynchronous run can return before the print is over; this reference keeps the operation
  // until signal_done releases it.
  printing = operation;
  operation->signal_done().connect([this](Gtk::PrintOperationResult) { printing.reset(); });
  try {
    operation->run(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG, *this);
  } catch (const Glib::Error& error) {
    store_failure_dialog.report("La quittance n'a pas été imprimée.", error.what());
  }
}
